// The correction and rescue cards, on a test clock.
import { describe, expect, test } from 'vitest'
import { esperar } from '../anfitrion.mjs'
import { conNavegador } from './navegador_comun.mjs'

const nuevoAnfitrion = conNavegador()
let h

async function abrir(archivo, opciones = {}) {
  h = nuevoAnfitrion()
  return h.abrir(archivo.replace('.html', ''), archivo, { reloj: Date.now(), tamano: { width: 400, height: 240 }, ...opciones })
}
const fuera = (p) => p.evaluate(() => document.getElementById('caja').classList.contains('fuera'))
const aro = (p) => p.evaluate(() => Number(document.getElementById('aro-avance').getAttribute('stroke-dashoffset')))
// Lets replies that the page sent during runFor reach the recording.
const emitidos = async (p, evento) => {
  await p.evaluate(() => 0)
  return h.emitidos(evento).map((e) => e.payload)
}

describe('corrección', () => {
  test('sin tocar nada: a los 5 s se desvanece y 220 ms después descarta la palabra mostrada', async () => {
    const p = await abrir('correccion.html')
    expect(await fuera(p)).toBe(true)
    await h.evento('sibra://correccion-palabra', { palabra: 'a<b>"c\\' })
    expect(await fuera(p)).toBe(false)
    expect(await p.textContent('#pregunta')).toBe('¿Guardar a<b>"c\\ en tu diccionario?')
    expect(await p.textContent('#pregunta b')).toBe('a<b>"c\\')
    await p.clock.runFor(2500)
    expect(await aro(p)).toBeGreaterThan(45)
    expect(await aro(p)).toBeLessThan(62)
    await p.clock.runFor(2560)
    expect(await fuera(p)).toBe(true)
    expect(await emitidos(p, 'sibra://correccion')).toEqual([])
    await p.clock.runFor(230)
    await esperar(() => h.emitidos('sibra://correccion').length === 1)
    expect(h.emitidos('sibra://correccion')[0].payload).toEqual({ accion: 'descartar', palabra: 'a<b>"c\\' })
  })

  test('el puntero encima para la cuenta; al salir sigue desde donde iba', async () => {
    const p = await abrir('correccion.html')
    await h.evento('sibra://correccion-palabra', { palabra: 'hola' })
    await p.clock.runFor(2000)
    await p.hover('#pregunta')
    await p.clock.runFor(10000)
    expect(await fuera(p)).toBe(false)
    await p.mouse.move(395, 235)
    await p.clock.runFor(2800)
    expect(await fuera(p)).toBe(false)
    await p.clock.runFor(450)
    expect(await fuera(p)).toBe(true)
  })

  test('✓: verde con el disquete, se va a los 620 ms y guarda 220 ms después; otro clic no cuenta', async () => {
    const p = await abrir('correccion.html', { idioma: 'en-US' })
    await h.evento('sibra://correccion-palabra', { palabra: 'Kubernetes' })
    expect(await p.textContent('#pregunta')).toBe('Save Kubernetes to your dictionary?')
    await p.click('#si')
    expect(await p.getAttribute('#si', 'class')).toContain('listo')
    await p.mouse.move(395, 235)
    await p.clock.runFor(600)
    expect(await fuera(p)).toBe(false)
    await p.clock.runFor(40)
    expect(await fuera(p)).toBe(true)
    await p.click('#no', { force: true })
    await p.clock.runFor(230)
    await esperar(() => h.emitidos('sibra://correccion').length === 1)
    await p.clock.runFor(6000)
    expect(await emitidos(p, 'sibra://correccion')).toEqual([{ accion: 'guardar', palabra: 'Kubernetes' }])
  })

  test('una nueva palabra anula lo pendiente de la anterior', async () => {
    const p = await abrir('correccion.html')
    await h.evento('sibra://correccion-palabra', { palabra: 'primera' })
    await p.click('#si')
    await p.clock.runFor(300)
    await h.evento('sibra://correccion-palabra', { palabra: 'segunda' })
    expect(await p.getAttribute('#si', 'class')).not.toContain('listo')
    await p.clock.runFor(1000)
    expect(await emitidos(p, 'sibra://correccion')).toEqual([])
    await p.click('#no')
    await p.clock.runFor(230)
    await esperar(() => h.emitidos('sibra://correccion').length === 1)
    await p.clock.runFor(6000)
    expect(await emitidos(p, 'sibra://correccion')).toEqual([{ accion: 'descartar', palabra: 'segunda' }])
  })
})

describe('rescate', () => {
  test('sin tocar nada se cierra a los 5 s y responde cerrar', async () => {
    const p = await abrir('rescate.html')
    await h.evento('sibra://rescate-texto', { texto: '<i>hola</i>\r\nadiós' })
    expect(await p.textContent('#texto')).toBe('<i>hola</i>\r\nadiós')
    expect(await p.$$eval('#texto i', (x) => x.length)).toBe(0)
    await p.clock.runFor(5050)
    expect(await fuera(p)).toBe(true)
    await p.clock.runFor(230)
    await esperar(() => h.emitidos('sibra://rescate').length === 1)
    expect(h.emitidos('sibra://rescate')[0].payload).toEqual({ accion: 'cerrar' })
  })

  test('copiar dos veces: dos respuestas y la tarjeta se queda; al salir el puntero la cuenta sigue', async () => {
    const p = await abrir('rescate.html')
    await h.evento('sibra://rescate-texto', { texto: 'texto' })
    await p.clock.runFor(1000)
    await p.click('#copiar')
    await p.click('#copiar')
    await esperar(() => h.emitidos('sibra://rescate').length === 2)
    expect(h.emitidos('sibra://rescate').map((e) => e.payload)).toEqual([{ accion: 'copiar' }, { accion: 'copiar' }])
    expect(await p.getAttribute('#copiar', 'class')).toContain('listo')
    await p.clock.runFor(8000)
    expect(await fuera(p)).toBe(false)
    await p.mouse.move(395, 235)
    await p.clock.runFor(3800)
    expect(await fuera(p)).toBe(false)
    await p.clock.runFor(400)
    expect(await fuera(p)).toBe(true)
    await p.clock.runFor(230)
    await esperar(() => h.emitidos('sibra://rescate').length === 3)
  })

  test('desplegar para la cuenta y enseña 150 px con barra; plegar empieza 5 s nuevos', async () => {
    const p = await abrir('rescate.html')
    await h.evento('sibra://rescate-texto', { texto: 'una frase bastante larga del dictado que no se pudo pegar. '.repeat(20) })
    await p.clock.runFor(3000)
    await p.click('#expandir')
    await p.mouse.move(395, 235)
    const alto = await p.evaluate(() => {
      const t = document.getElementById('texto')
      return [t.clientHeight, t.scrollHeight > t.clientHeight]
    })
    expect(alto).toEqual([150, true])
    await p.clock.runFor(10000)
    expect(await fuera(p)).toBe(false)
    await p.click('#expandir')
    await p.mouse.move(395, 235)
    await p.clock.runFor(4900)
    expect(await fuera(p)).toBe(false)
    await p.clock.runFor(200)
    expect(await fuera(p)).toBe(true)
  })

  test('una nueva muestra reinicia la tarjeta', async () => {
    const p = await abrir('rescate.html')
    await h.evento('sibra://rescate-texto', { texto: 'uno' })
    await p.click('#expandir')
    await p.click('#copiar')
    await p.clock.runFor(100)
    await h.evento('sibra://rescate-texto', { texto: 'dos' })
    expect(await p.evaluate(() => document.getElementById('caja').className)).toBe('')
    expect(await p.getAttribute('#copiar', 'class')).not.toContain('listo')
    expect(await aro(p)).toBe(0)
    expect(await p.textContent('#texto')).toBe('dos')
  })
})
