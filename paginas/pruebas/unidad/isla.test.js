import { expect, test } from 'vitest'
import { Muelle, anchoIsla, direccionPuntero, elegirAccion, escalaYOpacidad, estadoInterno, textoPildora } from '../../src/isla_logica.js'

test.each([
  ['reposo', false, 'idle', 118],
  ['escuchando', false, 'listening', 150],
  ['escuchando', true, 'listening', 212],
  ['pensando', false, 'thinking', 118],
  ['listo', false, 'done', 158],
  ['saludando', false, 'greet', 150],
  ['guardando', false, 'guardando', 160],
  ['tope', false, 'tope', 150],
  ['durmiendo', false, 'idle', 118],
  ['constructor', false, 'idle', 118],
  [undefined, false, 'idle', 118],
])('estado %s', (estado, botones, interno, ancho) => {
  expect(estadoInterno(estado)).toBe(interno)
  expect(anchoIsla(interno, botones)).toBe(ancho)
})

test('textos de la píldora por idioma y modo', () => {
  expect(textoPildora('greet', false, 'es')).toBe('¡Hola! Mantén Ctrl+Alt y habla.')
  expect(textoPildora('greet', true, 'es')).toBe('¡Hola! Toca Ctrl+Alt dos veces y habla.')
  expect(textoPildora('greet', false, 'en')).toBe('Hi! Hold Ctrl+Alt and speak.')
  expect(textoPildora('greet', true, 'en')).toBe('Hi! Tap Ctrl+Alt twice and speak.')
  expect(textoPildora('tope', false, 'es')).toBe('Límite de 10 min: sigue donde te quedaste.')
  expect(textoPildora('tope', true, 'en')).toBe('10 min limit: pick up where you left off.')
  expect(textoPildora('listening', true, 'es')).toBe('')
})

test.each([
  [{ tamano: 'grande', opacidad: 60 }, 1.28, 0.6],
  [{ tamano: 'chico' }, 0.78, 1],
  [{ tamano: 'mediano', opacidad: 100 }, 1, 1],
  [{ tamano: 'enorme', opacidad: 55 }, 1, 0.55],
  [{ tamano_isla: 'chico', tamano: 'grande', opacidad_isla: 70, opacidad: 90 }, 0.78, 0.7],
  [{}, 1, 1],
  [null, 1, 1],
])('escala y opacidad de %j', (o, escala, opacidad) => {
  expect(escalaYOpacidad(o)).toEqual({ escala, opacidad })
})

test('el muelle llega a su objetivo', () => {
  const m = new Muelle(1, 0.22, 0.62)
  m.objetivo = 0.06
  for (let i = 0; i < 200; i++) m.paso()
  expect(m.valor).toBeCloseTo(0.06, 4)
  expect(m.velocidad).toBeCloseTo(0, 4)
})

test('acciones de reposo por probabilidad acumulada', () => {
  expect(elegirAccion(0)).toEqual({ nombre: 'blink', duracion: 160 })
  expect(elegirAccion(0.4199).nombre).toBe('blink')
  expect(elegirAccion(0.42).nombre).toBe('look')
  expect(elegirAccion(0.7).nombre).toBe('settle')
  expect(elegirAccion(0.84).nombre).toBe('stretch')
  expect(elegirAccion(0.9999)).toEqual({ nombre: 'yawn', duracion: 1500 })
})

test('dirección del puntero, recortada, y cercanía', () => {
  expect(direccionPuntero(120, -100)).toEqual({ cerca: true, x: 0.5, y: -0.5 })
  expect(direccionPuntero(370, 0)).toEqual({ cerca: true, x: 1, y: 0 })
  expect(direccionPuntero(300, 300).cerca).toBe(false)
})
