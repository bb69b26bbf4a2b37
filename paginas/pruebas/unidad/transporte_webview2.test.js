// The page's side of the bridge that the Windows host installs in every document, run over a
// stand-in for WebView2's window.chrome.webview.
import { readFileSync } from 'node:fs'
import { expect, test } from 'vitest'

const GUION = readFileSync(new URL('../../../src/plataforma/windows/transporte_webview2.js', import.meta.url), 'utf8')

// A fresh window with the script installed; `mensaje(texto)` plays a web message from the host.
function ventana({ conVista = true } = {}) {
  const enviados = []
  const oyentes = []
  const w = {}
  if (conVista) {
    w.chrome = {
      webview: {
        postMessage: (t) => enviados.push(JSON.parse(t)),
        addEventListener: (tipo, f) => tipo === 'message' && oyentes.push(f),
      },
    }
  }
  new Function('window', GUION)(w)
  const mensaje = (data) => oyentes.forEach((f) => f({ data }))
  return { w, enviados, mensaje }
}

const tic = () => new Promise((ok) => setTimeout(ok, 0))

test('cada mensaje de la página sale con su id y su promesa se cumple o se rechaza con la respuesta de ese id', async () => {
  const { w, enviados, mensaje } = ventana()
  const texto = '{"tipo":"invocar","comando":"cuenta","args":{"q":"</script>\\"\'"}}'
  const a = w.__sibra.enviar(texto)
  const b = w.__sibra.enviar('{"tipo":"ventana","operacion":"ocultar"}')
  expect(enviados).toEqual([
    { id: 1, texto },
    { id: 2, texto: '{"tipo":"ventana","operacion":"ocultar"}' },
  ])
  // Out of order, with a stray id and a reply for nobody in between.
  mensaje(JSON.stringify({ tipo: 'respuesta', id: 2, bien: false, texto: 'sin conexión' }))
  mensaje(JSON.stringify({ tipo: 'respuesta', id: 99, bien: true, texto: 'null' }))
  mensaje(JSON.stringify({ tipo: 'respuesta', id: 1, bien: true, texto: '{"hay_sesion":true}' }))
  await expect(a).resolves.toBe('{"hay_sesion":true}')
  await expect(b).rejects.toBe('sin conexión')
})

test('los eventos que llegan antes que el receptor de la página esperan y le llegan en orden, sin cambios', async () => {
  const { w, mensaje } = ventana()
  const eventos = [1, 2, 3].map((n) => JSON.stringify({ tipo: 'evento', evento: 'sibra://e', payload: { n, t: '<b>"x"</b>' } }))
  mensaje(eventos[0])
  mensaje(eventos[1])
  mensaje({ no: 'es texto' })
  const recibidos = []
  // What the shared page script does when it loads.
  w.__sibra = Object.assign(w.__sibra ?? {}, { recibir: (m) => recibidos.push(m) })
  mensaje(eventos[2])
  await tic()
  expect(recibidos).toEqual(eventos)
  expect(typeof w.__sibra.enviar).toBe('function')
})

test('sin la vista de WebView2 no instala nada', () => {
  const { w } = ventana({ conVista: false })
  expect(w.__sibra).toBeUndefined()
})
