// The shared page script over a stand-in for the transport the host installs.
import { beforeAll, expect, test } from 'vitest'

let bridge, enviados, respuesta
beforeAll(async () => {
  enviados = []
  globalThis.window = {
    __sibra: { enviar: (t) => (enviados.push(JSON.parse(t)), respuesta()) },
  }
  bridge = await import('../../src/event.js')
})

test('invoke envía el mensaje del hilo y lee la respuesta como texto JSON o como valor', async () => {
  const casos = [
    [() => Promise.resolve('{"hay_sesion":true}'), { hay_sesion: true }],
    [() => Promise.resolve('null'), null],
    [() => Promise.resolve('"data:image/png;base64,AAAA"'), 'data:image/png;base64,AAAA'],
    [() => Promise.resolve('data:image/png;base64,AAAA'), 'data:image/png;base64,AAAA'],
    [() => Promise.resolve([1, 2]), [1, 2]],
    [() => Promise.resolve(undefined), null],
  ]
  for (const [r, esperado] of casos) {
    respuesta = r
    expect(await bridge.invoke('historial_buscar', { texto: 'x', limite: 300 })).toEqual(esperado)
  }
  expect(enviados[0]).toEqual({ tipo: 'invocar', comando: 'historial_buscar', args: { texto: 'x', limite: 300 } })
})

test('un rechazo llega a la página como el texto del mensaje, nunca como "Error: …"', async () => {
  for (const rechazo of ['no se pudo entrar', new Error('no se pudo entrar'), '"no se pudo entrar"']) {
    respuesta = () => Promise.reject(rechazo)
    await expect(bridge.invoke('entrar', {})).rejects.toBe('no se pudo entrar')
  }
  respuesta = () => {
    throw new TypeError('roto')
  }
  await expect(bridge.invoke('cuenta')).rejects.toBe('roto')
})

test('emit y ventana no fallan aunque el anfitrión rechace', async () => {
  enviados.length = 0
  respuesta = () => Promise.reject('la ventana isla no puede emitir eventos')
  await expect(bridge.emit('sibra://boton', { boton: 'ok' })).resolves.toBeNull()
  await expect(bridge.ventana('ocultar')).resolves.toBeNull()
  expect(enviados).toEqual([
    { tipo: 'emitir', evento: 'sibra://boton', payload: { boton: 'ok' } },
    { tipo: 'ventana', operacion: 'ocultar' },
  ])
})

test('emitTo lleva la etiqueta de destino y, a diferencia de emit, informa del rechazo con su texto', async () => {
  enviados.length = 0
  respuesta = () => Promise.resolve(null)
  await expect(bridge.emitTo('isla', 'sibra://estado', { estado: 'listo', modo: '' })).resolves.toBeNull()
  respuesta = () => Promise.reject('no hay ninguna ventana "x" a la que enviar el evento')
  await expect(bridge.emitTo('x', 'sibra://estado')).rejects.toBe('no hay ninguna ventana "x" a la que enviar el evento')
  expect(enviados).toEqual([
    { tipo: 'emitir', evento: 'sibra://estado', payload: { estado: 'listo', modo: '' }, destino: 'isla' },
    { tipo: 'emitir', evento: 'sibra://estado', payload: null, destino: 'x' },
  ])
})

test('recibir reparte el evento a sus oyentes; once escucha una vez; lo malformado se ignora', () => {
  const vistos = []
  const quitar = bridge.listen('sibra://estado', (e) => vistos.push(['a', e.event, e.payload]))
  bridge.once('sibra://estado', (e) => vistos.push(['b', e.payload.estado]))
  bridge.listen('sibra://otro', () => vistos.push(['otro']))
  const recibir = globalThis.window.__sibra.recibir
  recibir(JSON.stringify({ tipo: 'evento', evento: 'sibra://estado', payload: { estado: 'listo', modo: '' } }))
  recibir('{no es json')
  recibir(JSON.stringify({ tipo: 'otra cosa', evento: 'sibra://estado' }))
  recibir(JSON.stringify({ tipo: 'evento', evento: 'sibra://estado', payload: { estado: 'reposo', modo: '' } }))
  quitar()
  recibir(JSON.stringify({ tipo: 'evento', evento: 'sibra://estado', payload: null }))
  expect(vistos).toEqual([
    ['a', 'sibra://estado', { estado: 'listo', modo: '' }],
    ['b', 'listo'],
    ['a', 'sibra://estado', { estado: 'reposo', modo: '' }],
  ])
})
