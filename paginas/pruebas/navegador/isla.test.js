// The floating window page: states, buttons, size and opacity.
import { expect, test } from 'vitest'
import { esperar } from '../anfitrion.mjs'
import { conNavegador } from './navegador_comun.mjs'

const nuevoAnfitrion = conNavegador()
let h

async function abrir(opciones = {}, ajustes) {
  h = nuevoAnfitrion()
  if (ajustes) h.respuestas.ajustes_leer = () => ajustes
  return h.abrir('isla', 'isla.html', { tamano: { width: 420, height: 130 }, ...opciones })
}

const foto = (p) =>
  p.evaluate(() => ({
    clase: document.getElementById('dock').className,
    ancho: document.getElementById('isla').style.width,
    // The pill keeps its text while it closes: what it shows is the text while it is open.
    pildora: document.getElementById('dock').classList.contains('has-status') ? document.getElementById('t').textContent : '',
    botones: [...document.querySelectorAll('#isla-botones button')].map((b) => b.textContent),
  }))

test('los siete estados, y uno desconocido, con su ancho, su píldora y sus botones', async () => {
  const p = await abrir()
  expect(await foto(p)).toEqual({ clase: 'idle', ancho: '118px', pildora: '', botones: [] })
  const casos = [
    [{ estado: 'escuchando', modo: 'sosteniendo' }, { clase: 'listening', ancho: '150px', pildora: '', botones: [] }],
    [{ estado: 'escuchando', modo: 'manoslibres' }, { clase: 'listening botones-dentro', ancho: '212px', pildora: '', botones: ['✓', '✕'] }],
    [{ estado: 'pensando', modo: '' }, { clase: 'thinking', ancho: '118px', pildora: '', botones: [] }],
    [{ estado: 'listo', modo: '' }, { clase: 'done', ancho: '158px', pildora: '', botones: [] }],
    [{ estado: 'saludando', modo: '' }, { clase: 'greet has-status', ancho: '150px', pildora: '¡Hola! Mantén Ctrl+Alt y habla.', botones: [] }],
    [{ estado: 'saludando', modo: 'manoslibres' }, { clase: 'greet has-status', ancho: '150px', pildora: '¡Hola! Toca Ctrl+Alt dos veces y habla.', botones: [] }],
    [{ estado: 'guardando', modo: '' }, { clase: 'guardando', ancho: '160px', pildora: '', botones: [] }],
    [{ estado: 'tope', modo: '' }, { clase: 'tope has-status', ancho: '150px', pildora: 'Límite de 10 min: sigue donde te quedaste.', botones: [] }],
    [{ estado: 'reposo', modo: '' }, { clase: 'idle', ancho: '118px', pildora: '', botones: [] }],
    [{ estado: 'otro' }, { clase: 'idle', ancho: '118px', pildora: '', botones: [] }],
  ]
  for (const [payload, esperado] of casos) {
    await h.evento('sibra://estado', payload)
    expect(await foto(p), JSON.stringify(payload)).toEqual(esperado)
  }
  // The pill opens to 31 px while it has text.
  await h.evento('sibra://estado', { estado: 'tope', modo: '' })
  await p.waitForFunction(() => document.getElementById('status').getBoundingClientRect().height === 31)
  // In hands-free mode the face moves 31 px to the left.
  await h.evento('sibra://estado', { estado: 'escuchando', modo: 'manoslibres' })
  await p.waitForFunction(() => getComputedStyle(document.getElementById('face')).transform.includes('-106'))
})

test('los botones de manos libres emiten ok y no', async () => {
  const p = await abrir()
  await h.evento('sibra://estado', { estado: 'escuchando', modo: 'manoslibres' })
  await p.click('#isla-botones .ok')
  await p.click('#isla-botones .no')
  await esperar(() => h.emitidos('sibra://boton').length === 2)
  expect(h.emitidos('sibra://boton').map((e) => e.payload)).toEqual([{ boton: 'ok' }, { boton: 'no' }])
})

test('tamaño y opacidad: los guardados al arrancar, luego los del evento, sin tocar la ventana', async () => {
  const p = await abrir({}, { tamano_isla: 'grande', opacidad_isla: 80 })
  const vars = () => p.evaluate(() => [document.body.style.getPropertyValue('--escala'), document.body.style.getPropertyValue('--opacidad')])
  await esperar(async () => (await vars())[0] === '1.28')
  expect(await vars()).toEqual(['1.28', '0.8'])
  await h.evento('sibra://ajustes', { tamano: 'chico', opacidad: 55 })
  expect(await vars()).toEqual(['0.78', '0.55'])
  await h.evento('sibra://ajustes', { tamano: 'otro' })
  expect(await vars()).toEqual(['1', '1'])
  expect(await p.evaluate(() => [innerWidth, innerHeight])).toEqual([420, 130])
  expect(h.comandos().map((c) => c.comando)).toEqual(['ajustes_leer'])
})

test('sin ajustes legibles la isla arranca a escala 1; en inglés saluda en inglés', async () => {
  h = nuevoAnfitrion()
  h.respuestas.ajustes_leer = () => {
    throw new Error('roto')
  }
  const p = await h.abrir('isla', 'isla.html', { idioma: 'en-GB' })
  expect(await p.evaluate(() => getComputedStyle(document.body).getPropertyValue('--escala').trim())).toBe('1')
  await h.evento('sibra://estado', { estado: 'saludando', modo: '' })
  expect((await foto(p)).pildora).toBe('Hi! Hold Ctrl+Alt and speak.')
  await h.evento('sibra://estado', { estado: 'tope', modo: '' })
  expect((await foto(p)).pildora).toBe('10 min limit: pick up where you left off.')
})

test('la cara se dibuja en el lienzo a la densidad de la pantalla, como mucho 2', async () => {
  const p = await abrir({ escala: 3 })
  expect(await p.evaluate(() => [document.getElementById('face').width, document.getElementById('face').height])).toEqual([300, 92])
  const pintados = () =>
    p.evaluate(() => {
      const c = document.getElementById('face')
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data
      let n = 0
      for (let i = 3; i < d.length; i += 4) if (d[i] > 0) n++
      return n
    })
  await esperar(async () => (await pintados()) > 200)
})

test('con movimiento reducido la isla no flota; sin él, sí', async () => {
  const quieta = await abrir()
  await quieta.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))))
  expect(await quieta.evaluate(() => document.getElementById('isla').style.transform)).toBe('')
  await h.cerrar()
  const p = await abrir({ reducido: false })
  await p.waitForFunction(() => document.getElementById('isla').style.transform.startsWith('translateY('))
})

test('un evento enviado a "isla" llega solo a la isla y al programa; a una etiqueta desconocida, se rechaza', async () => {
  const isla = await abrir()
  const otra = await h.abrir('correccion', 'correccion.html', { tamano: { width: 400, height: 240 } })
  // The shared script as the page loaded it (the same module instance), with a listener that counts.
  // Given as text: the test runner would rewrite an import() in a function.
  const preparar = (p) =>
    p.evaluate(`(async () => {
      window.__puente = await import(document.querySelector('link[rel=modulepreload]').href)
      window.__oidos = []
      window.__puente.listen('sibra://estado', (e) => window.__oidos.push(e.payload))
    })()`)
  await preparar(isla)
  await preparar(otra)

  const enviar = (destino) =>
    otra.evaluate(
      (d) => window.__puente.emitTo(d, 'sibra://estado', { estado: 'escuchando', modo: 'sosteniendo' }).then(
        (valor) => ({ valor }),
        (error) => ({ error }),
      ),
      destino,
    )
  expect(await enviar('isla')).toEqual({ valor: null })
  expect(await foto(isla)).toMatchObject({ clase: 'listening' })
  expect(await isla.evaluate(() => window.__oidos)).toEqual([{ estado: 'escuchando', modo: 'sosteniendo' }])
  expect(await otra.evaluate(() => window.__oidos)).toEqual([])
  expect(h.emitidos('sibra://estado')).toMatchObject([{ ventana: 'correccion', destino: 'isla' }])

  expect(await enviar('islas')).toEqual({ error: 'no hay ninguna ventana "islas" a la que enviar el evento' })
  expect(await isla.evaluate(() => window.__oidos)).toHaveLength(1)
  expect(await otra.evaluate(() => window.__oidos)).toEqual([])
})
