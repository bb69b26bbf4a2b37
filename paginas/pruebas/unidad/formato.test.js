import { describe, expect, test } from 'vitest'
import { escapar } from '../../src/event.js'
import {
  estadosHitos,
  etiquetaHito,
  fraseCuriosa,
  idiomaPagina,
  inicial,
  lineaFalta,
  nombreDeCorreo,
  nombreVisible,
  numero,
  texto,
  tiempoRelativo,
  tonoPrograma,
} from '../../src/formato.js'
import { textos } from '../../src/textos.js'

describe('idioma y textos', () => {
  test.each([
    ['auto', 'es-MX', 'es'],
    ['auto', 'ES', 'es'],
    ['auto', 'pt-BR', 'en'],
    ['auto', '', 'en'],
    ['auto', undefined, 'en'],
    [undefined, 'es-ES', 'es'],
    ['en', 'es-ES', 'en'],
    ['es', 'en-US', 'es'],
    ['fr', 'es-AR', 'es'],
  ])('idioma %s con navegador %s da %s', (ajuste, navegador, esperado) => {
    expect(idiomaPagina(ajuste, navegador)).toBe(esperado)
  })

  test('las dos tablas tienen las mismas 96 claves y las mismas funciones', () => {
    const es = Object.keys(textos.es).sort()
    expect(es).toHaveLength(96)
    expect(Object.keys(textos.en).sort()).toEqual(es)
    const funciones = es.filter((k) => typeof textos.es[k] === 'function')
    expect(funciones.sort()).toEqual(['faltan', 'hace_dias', 'hace_h', 'hace_min', 'mejor_racha'])
    for (const k of funciones) expect(typeof textos.en[k]).toBe('function')
    expect(texto('es', 'faltan', '1.200', '5K')).toBe('faltan 1.200 para 5K')
    expect(texto('en', 'faltan', '1,200', '5K')).toBe('1,200 to go for 5K')
    expect(texto('es', 'mejor_racha', 12)).toBe('Tu mejor racha fueron 12 días.')
  })
})

describe('números', () => {
  test.each([
    ['es', 1200, '1.200'],
    ['es', 12000, '12.000'],
    ['es', 999, '999'],
    ['es', 1234567, '1.234.567'],
    ['en', 1200, '1,200'],
    ['en', 0, '0'],
    ['es', undefined, '0'],
    ['en', null, '0'],
  ])('%s %s → %s', (idioma, v, esperado) => {
    expect(numero(idioma, v)).toBe(esperado)
  })

  test.each([
    [5000, '5K'],
    [1000000, '1000K'],
    [1000, '1K'],
    [100, '100'],
    [1500, '1.500'],
  ])('etiqueta del hito %s es %s', (v, esperado) => {
    expect(etiquetaHito('es', v)).toBe(esperado)
  })
})

describe('cifras del inicio', () => {
  test.each([
    ['es', 0, 'Llevas <b>1%</b> de una página de libro.'],
    ['es', 1, 'Llevas <b>1%</b> de una página de libro.'],
    ['es', 499, 'Llevas <b>200%</b> de una página de libro.'],
    ['es', 500, 'Equivale a <b>2 páginas</b> de un libro.'],
    ['es', 959, 'Equivale a <b>3 páginas</b> de un libro.'],
    ['es', 960, 'Son <b>2 correos</b> que no tuviste que teclear.'],
    ['es', 153999, 'Has dictado lo que cabe en <b>51 cómics</b> del Hombre Araña.'],
    ['es', 600000, 'Eso es <b>7 veces</b> el primer libro de Harry Potter.'],
    ['es', 5000000, 'Has dictado <b>6 biblias</b> enteras.'],
    ['es', 783000 * 1500, 'Has dictado <b>1.500 biblias</b> enteras.'],
    ['en', 0, 'You are <b>1%</b> into a book page.'],
    ['en', 154000, 'That is <b>2 times</b> the first Harry Potter book.'],
    ['en', 783000 * 1500, 'You have dictated <b>1,500 whole Bibles</b>.'],
  ])('%s con %s palabras', (idioma, total, esperado) => {
    expect(fraseCuriosa(idioma, total)).toBe(esperado)
  })

  const primeros = [100, 500, 1000, 5000, 10000, 25000]
  const ultimos = [25000, 50000, 100000, 250000, 500000, 1000000]
  test.each([
    [0, primeros, ['', '', '', '', '', ''], 'faltan 100 para 100'],
    [3800, primeros, ['hecho', 'hecho', 'hecho', 'ahora', '', ''], 'faltan 1.200 para 5K'],
    [5000, primeros, ['hecho', 'hecho', 'hecho', 'hecho', 'ahora', ''], 'faltan 5.000 para 10K'],
    [1000000, ultimos, ['hecho', 'hecho', 'hecho', 'hecho', 'hecho', 'hecho'], ''],
    [1200000, ultimos, ['hecho', 'hecho', 'hecho', 'hecho', 'hecho', 'hecho'], ''],
  ])('%s palabras en el camino', (v, hitos, estados, falta) => {
    expect(estadosHitos(v, hitos)).toEqual(estados)
    expect(lineaFalta('es', v, hitos)).toBe(falta)
  })
})

describe('historial, programas y cuenta', () => {
  const ahora = 1_800_000_000
  test.each([
    [59, 'es', 'ahora'],
    [-500, 'es', 'ahora'],
    [60, 'es', 'hace 1 min'],
    [59 * 60 + 59, 'es', 'hace 59 min'],
    [61 * 60, 'es', 'hace 1 h'],
    [23 * 3600 + 3599, 'en', '23 h ago'],
    [25 * 3600, 'es', 'ayer'],
    [25 * 3600, 'en', 'yesterday'],
    [49 * 3600, 'es', 'hace 2 días'],
    [49 * 3600, 'en', '2 days ago'],
  ])('hace %s s (%s) se lee %s', (segundos, idioma, esperado) => {
    expect(tiempoRelativo(idioma, ahora - segundos, ahora)).toBe(esperado)
  })

  test.each([
    ['juan.perez@example.com', 'juan perez'],
    ['a__b-.-c@x', 'a b c'],
    ['@x', 'Sibra'],
    ['', 'Sibra'],
    [undefined, 'Sibra'],
    ['sin-arroba', 'sin arroba'],
  ])('nombre de %s', (correo, nombre) => {
    expect(nombreDeCorreo(correo)).toBe(nombre)
  })

  test('nombre de programa, inicial y tono', () => {
    expect(nombreVisible('CHROME.EXE')).toBe('CHROME')
    expect(nombreVisible('notas.exe.bak')).toBe('notas.exe.bak')
    expect(inicial(nombreVisible('CHROME.EXE'))).toBe('C')
    expect(inicial('')).toBe('?')
    expect(inicial('éxito')).toBe('É')
    expect(tonoPrograma('a')).toBe(97)
    expect(tonoPrograma('ab')).toBe((97 * 31 + 98) % 360)
    expect(tonoPrograma('')).toBe(0)
  })

  test('escapar deja el apóstrofo', () => {
    expect(escapar(`<a href="x">&'`)).toBe(`&lt;a href=&quot;x&quot;&gt;&amp;'`)
  })
})
