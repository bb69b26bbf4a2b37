// Runs with TZ=Europe/Madrid (scripts/test-paginas): the days around the clock changes must be
// stepped as calendar days, not as 24-hour spans.
import { expect, test } from 'vitest'
import { calendario, claveDia, ultimosSiete } from '../../src/formato.js'

test('la zona de la prueba es Europe/Madrid', () => {
  expect(new Date(2026, 2, 28, 12).getTimezoneOffset()).toBe(-60)
  expect(new Date(2026, 2, 30, 12).getTimezoneOffset()).toBe(-120)
})

test('el calendario del año tiene cada día una vez, también en los cambios de hora', () => {
  const meses = calendario(2026, [['2026-03-29', 100], ['2026-10-25', 400], ['2025-12-31', 999]], new Date(2026, 9, 25, 0, 30))
  expect(meses.map((m) => m.length)).toEqual([31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31])
  const claves = meses.flat().map((d) => d.clave)
  expect(new Set(claves).size).toBe(365)
  expect(meses[2].map((d) => d.clave).slice(27, 31)).toEqual(['2026-03-28', '2026-03-29', '2026-03-30', '2026-03-31'])
  // The largest count of the whole list (last year's day included) sets the scale.
  expect(meses[9][24]).toMatchObject({ clave: '2026-10-25', palabras: 400, nivel: 2, hoy: true })
  expect(meses[2][28]).toMatchObject({ clave: '2026-03-29', palabras: 100, nivel: 1, hoy: false })
  expect(meses.flat().filter((d) => d.hoy)).toHaveLength(1)
  expect(calendario(2028, [], new Date(2028, 1, 29))[1]).toHaveLength(29)
})

test('niveles: proporcionales al día de más palabras, de 1 a 4', () => {
  const dias = calendario(2026, [['2026-01-01', 1], ['2026-01-02', 50], ['2026-01-03', 51], ['2026-01-04', 200]], new Date(2026, 0, 5))[0]
  expect(dias.slice(0, 5).map((d) => d.nivel)).toEqual([1, 1, 2, 4, 0])
})

test.each([
  // today, expected seven days, Spanish letters
  [new Date(2026, 2, 31, 0, 15), ['2026-03-25', '2026-03-26', '2026-03-27', '2026-03-28', '2026-03-29', '2026-03-30', '2026-03-31'], 'XJVSDLM'],
  [new Date(2026, 9, 27, 23, 50), ['2026-10-21', '2026-10-22', '2026-10-23', '2026-10-24', '2026-10-25', '2026-10-26', '2026-10-27'], 'XJVSDLM'],
  [new Date(2027, 0, 2, 12), ['2026-12-27', '2026-12-28', '2026-12-29', '2026-12-30', '2026-12-31', '2027-01-01', '2027-01-02'], 'DLMXJVS'],
])('los últimos siete días hasta %s', (hoy, claves, letras) => {
  const dias = ultimosSiete('es', [['2026-03-29', 70], ['2026-10-25', 30]], hoy)
  expect(dias.map((d) => d.clave)).toEqual(claves)
  expect(dias.map((d) => d.letra).join('')).toBe(letras)
  expect(claveDia(hoy)).toBe(claves[6])
})

test('letras inglesas y palabras de cada día', () => {
  const dias = ultimosSiete('en', [['2026-03-29', 70]], new Date(2026, 2, 31, 12))
  expect(dias.map((d) => d.letra).join('')).toBe('WTFSSMT')
  expect(dias.map((d) => d.palabras)).toEqual([0, 0, 0, 0, 70, 0, 0])
})
