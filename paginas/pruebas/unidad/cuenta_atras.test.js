import { expect, test } from 'vitest'
import { CIRCUNFERENCIA_ARO, CuentaAtras } from '../../src/event.js'

test('la cuenta baja con el tiempo de los cuadros y se congela en pausa', () => {
  const c = new CuentaAtras()
  expect(c.desplazamiento()).toBe(0)
  expect(c.paso(1000)).toBe(5000)
  expect(c.paso(3000)).toBe(3000)
  c.pausada = true
  expect(c.paso(8000)).toBe(3000)
  expect(c.paso(13000)).toBe(3000)
  c.pausada = false
  expect(c.paso(14000)).toBe(2000)
  expect(c.desplazamiento()).toBeCloseTo(CIRCUNFERENCIA_ARO * 0.6, 6)
  expect(c.paso(16000)).toBe(0)
  expect(c.paso(99000)).toBe(0)
  expect(c.desplazamiento()).toBeCloseTo(106.81, 2)
})

test('reiniciar vuelve a cinco segundos y espera al siguiente cuadro', () => {
  const c = new CuentaAtras()
  c.paso(0)
  c.paso(4000)
  c.pausada = true
  c.reiniciar()
  expect(c.pausada).toBe(false)
  expect(c.paso(50000)).toBe(5000)
  expect(c.paso(51000)).toBe(4000)
})
