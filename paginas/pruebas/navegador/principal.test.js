// The main page with a signed-in user: start-up, views, search, copy, dictionary, account, settings
// and the window buttons.
import { describe, expect, test } from 'vitest'
import { Fallo, esperar, pendiente } from '../anfitrion.mjs'
import { conNavegador } from './navegador_comun.mjs'

const nuevoAnfitrion = conNavegador()
let h

async function abrir(opciones) {
  h = nuevoAnfitrion()
  const p = await h.abrir('main', 'index.html', opciones)
  return p
}
const vista = (p, v) => p.click(`nav a[data-v="${v}"]`)

test('arranque: ajustes, sesión, pie y cifras del inicio; una estadística sin dictados', async () => {
  const p = await abrir()
  await esperar(() => h.comandos('estadisticas').length === 1)
  expect(h.comandos().map((c) => c.comando)).toEqual(['ajustes_leer', 'cuenta', 'cuenta', 'estadisticas'])
  await p.waitForFunction(() => document.getElementById('e-hoy').textContent !== '—')
  const texto = (id) => p.textContent(`#${id}`)
  expect(await texto('e-hoy')).toBe('0')
  expect(await texto('e-dictados')).toBe('0 dictados guardados')
  expect(await texto('e-curioso')).toBe('Llevas 1% de una página de libro.')
  expect(await texto('e-falta')).toBe('faltan 100 para 100')
  expect(await texto('e-mejor')).toBe('')
  expect(await texto('e-apps')).toBe('Se llena a partir del próximo dictado.')
  expect(await p.$$eval('#camino-siempre .hito', (hs) => hs.map((x) => x.className))).toEqual(Array(6).fill('hito'))
  expect(await p.$$eval('#camino-siempre .hito-t', (hs) => hs.map((x) => x.textContent))).toEqual(['100', '500', '1K', '5K', '10K', '25K'])
  expect(await p.$$eval('#e-calen .dia[data-n]', (d) => d.length)).toBe(0)
  expect(await p.$$eval('#e-calen .es-hoy', (d) => d.length)).toBe(1)
  expect(await p.isVisible('#puerta')).toBe(false)
  expect(await texto('pie-nombre')).toBe('juan perez')
})

test('inicio con datos: hitos, comparación, programas con su icono, semana', async () => {
  h = nuevoAnfitrion()
  const hoy = new Date()
  const clave = `${hoy.getFullYear()}-${String(hoy.getMonth() + 1).padStart(2, '0')}-${String(hoy.getDate()).padStart(2, '0')}`
  const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='
  h.respuestas.estadisticas = () => ({
    palabras_hoy: 1200, palabras_total: 5000, dictados_total: 1234, racha: 3, mejor_racha: 12, palabras_diccionario: 7,
    por_dia: [[clave, 1200]], por_programa: [['CHROME.EXE', 'C:\\chrome.exe', 10], ['<b>raro</b>.exe', 'C:\\raro.exe', 5], ['', '', 1]],
    hitos_siempre: [100, 500, 1000, 5000, 10000, 25000], avance_siempre: 0.7,
  })
  h.respuestas.icono_programa = ({ ruta }) => (ruta === 'C:\\chrome.exe' ? PNG : new Fallo('sin icono'))
  const p = await h.abrir('main', 'index.html')
  await p.waitForSelector('#e-apps img')
  expect(await p.textContent('#e-hoy')).toBe('1.200')
  expect(await p.textContent('#e-dictados')).toBe('1.234 dictados guardados')
  expect(await p.textContent('#e-mejor')).toBe('Tu mejor racha fueron 12 días.')
  expect(await p.textContent('#e-falta')).toBe('faltan 5.000 para 10K')
  expect(await p.innerHTML('#e-curioso')).toBe('Son <b>10 correos</b> que no tuviste que teclear.')
  expect(await p.$$eval('#camino-siempre .hito', (hs) => hs.map((x) => x.className))).toEqual(['hito hecho', 'hito hecho', 'hito hecho', 'hito hecho', 'hito ahora', 'hito'])
  await p.waitForFunction(() => document.querySelector('.riel-lleno').style.width === '70%')
  const filas = await p.$$eval('#e-apps .app', (fs) => fs.map((f) => [f.querySelector('.app-ico').textContent, f.querySelector('.app-n').textContent, f.querySelector('.app-c').textContent, Boolean(f.querySelector('img'))]))
  expect(filas).toEqual([['', 'CHROME', '10', true], ['<', '<b>raro</b>', '5', false], ['?', '', '1', false]])
  expect(h.comandos('icono_programa').map((c) => c.args.ruta)).toEqual(['C:\\chrome.exe', 'C:\\raro.exe'])
  const semana = await p.$$eval('#e-semana .dia-c', (d) => d.map((x) => x.textContent))
  expect(semana).toEqual(['0', '0', '0', '0', '0', '0', '1.200'])
  expect(await p.getAttribute('#e-calen .es-hoy', 'title')).toBe(`${clave} · 1.200 palabras`)
  expect(await p.getAttribute('#e-calen .es-hoy', 'data-n')).toBe('4')
})

describe('historial', () => {
  test('la búsqueda espera 180 ms tras la última tecla y descarta respuestas viejas', async () => {
    const p = await abrir({ reloj: Date.now() })
    h.respuestas.historial_buscar = ({ texto }) => (texto === '' ? [] : [{ id: 1, texto: `resultado de ${texto}`, palabras: 3, cuando: Date.now() / 1000, programa: '', titulo: '' }])
    await vista(p, 'historial')
    await esperar(() => h.comandos('historial_buscar').length === 1)
    await p.waitForSelector('#lista-historial .vacio')
    expect(await p.textContent('#lista-historial')).toBe('Todavía no hay dictados. Mantén Ctrl + Alt y habla.')
    expect(await p.evaluate(() => document.getElementById('cuerpo').classList.contains('larga'))).toBe(true)
    for (const letra of 'hola') {
      await p.press('#q-historial', letra)
      await p.clock.runFor(100)
    }
    expect(h.comandos('historial_buscar')).toHaveLength(1)
    await p.clock.runFor(79)
    expect(h.comandos('historial_buscar')).toHaveLength(1)
    await p.clock.runFor(2)
    await esperar(() => h.comandos('historial_buscar').length === 2)
    expect(h.comandos('historial_buscar')[1].args).toEqual({ texto: 'hola', limite: 300 })
    await p.waitForSelector('text=resultado de hola')
    h.respuestas.historial_buscar = () => []
    await p.fill('#q-historial', 'zzz')
    await p.clock.runFor(200)
    await p.waitForSelector('#lista-historial .vacio')
    expect(await p.textContent('#lista-historial')).toBe('Nada coincide con esa búsqueda.')
    // A slow reply to an older query does not overwrite the newer one.
    const lenta = pendiente()
    const fila = (texto) => [{ id: 2, texto, palabras: 1, cuando: 0, programa: '', titulo: '' }]
    h.respuestas.historial_buscar = ({ texto }) => (texto === 'uno' ? lenta.promesa : fila('respuesta nueva'))
    await p.fill('#q-historial', 'uno')
    await p.clock.runFor(200)
    await esperar(() => h.comandos('historial_buscar').at(-1).args.texto === 'uno')
    await p.fill('#q-historial', 'dos')
    await p.clock.runFor(200)
    await p.waitForSelector('text=respuesta nueva')
    lenta.resolver(fila('respuesta vieja'))
    // One more round trip through the bridge lets the old reply arrive first.
    await p.evaluate(() => window.__sibra.enviar('{"tipo":"invocar","comando":"cuenta","args":{}}'))
    expect(await p.textContent('#lista-historial .dic-t > div')).toBe('respuesta nueva')
    await vista(p, 'inicio')
    expect(await p.evaluate(() => document.getElementById('cuerpo').classList.contains('larga'))).toBe(false)
  })

  test('un texto con marcas y saltos de línea se ve y se copia tal cual', async () => {
    const p = await abrir({ reloj: Date.now() })
    const texto = '<img src=x onerror="alert(1)"> & "comillas"\r\nsegunda línea'
    h.respuestas.historial_buscar = () => [{ id: 9, texto, palabras: 6, cuando: Math.floor(Date.now() / 1000) - 61 * 60, programa: 'x.exe', titulo: '' }]
    await vista(p, 'historial')
    await p.waitForSelector('#lista-historial .dic')
    expect(await p.$$eval('#lista-historial img', (i) => i.length)).toBe(0)
    expect(await p.textContent('#lista-historial .dic-t > div')).toBe(texto)
    expect(await p.textContent('#lista-historial .dic-h')).toBe('hace 1 h')
    await p.click('#lista-historial .mini')
    await p.waitForSelector('#lista-historial .mini.listo')
    expect(await p.evaluate(() => navigator.clipboard.readText())).toBe(texto)
    await p.clock.runFor(1190)
    expect(await p.getAttribute('#lista-historial .mini', 'class')).toContain('listo')
    await p.clock.runFor(20)
    await p.waitForSelector('#lista-historial .mini:not(.listo)')
    await vista(p, 'historial')
    await esperar(() => h.comandos('historial_buscar').length === 2)
  })
})

test('diccionario: añadir sin espacios, fallo que conserva el texto, borrar y recargar', async () => {
  const p = await abrir()
  const palabras = ['Zaragoza', 'a<b>c']
  h.respuestas.diccionario_listar = () => [...palabras]
  h.respuestas.diccionario_anadir = ({ palabra }) => (palabras.includes(palabra) ? false : (palabras.unshift(palabra), true))
  h.respuestas.diccionario_borrar = ({ palabra }) => (palabras.splice(palabras.indexOf(palabra), 1), null)
  await vista(p, 'diccionario')
  await p.waitForSelector('#lista-palabras .pal')
  expect(await p.$$eval('#lista-palabras .pal > span', (s) => s.map((x) => x.textContent))).toEqual(['Zaragoza', 'a<b>c'])
  await p.fill('#q-palabra', '  Kubernetes  ')
  await p.press('#q-palabra', 'a')
  await p.fill('#q-palabra', '  Kubernetes  ')
  await p.press('#q-palabra', 'Enter')
  await p.waitForSelector('#lista-palabras .pal:has-text("Kubernetes")')
  expect(h.comandos('diccionario_anadir').map((c) => c.args)).toEqual([{ palabra: 'Kubernetes' }])
  expect(await p.inputValue('#q-palabra')).toBe('')
  await p.fill('#q-palabra', '   ')
  await p.press('#q-palabra', 'Enter')
  h.respuestas.diccionario_anadir = () => new Fallo('no se pudo guardar la palabra')
  await p.fill('#q-palabra', 'Sevilla')
  await p.press('#q-palabra', 'Enter')
  await esperar(() => h.comandos('diccionario_anadir').length === 2)
  expect(await p.inputValue('#q-palabra')).toBe('Sevilla')
  const listados = h.comandos('diccionario_listar').length
  await p.click('#lista-palabras .pal:has-text("a<b>c") button')
  await esperar(() => h.comandos('diccionario_listar').length === listados + 1)
  expect(h.comandos('diccionario_borrar')[0].args).toEqual({ palabra: 'a<b>c' })
  await p.waitForFunction(() => document.querySelectorAll('#lista-palabras .pal').length === 2)
  palabras.length = 0
  await vista(p, 'diccionario')
  await p.waitForSelector('#lista-palabras .vacio')
  expect(await p.textContent('#lista-palabras')).toBe('Todavía no le has enseñado ninguna palabra.')
})

describe('cuenta', () => {
  test('cerrar sesión trae la puerta, oculta el pie y deja el formulario de entrar', async () => {
    const p = await abrir()
    let dentro = true
    h.respuestas.cuenta = () => ({ correo: dentro ? 'juan.perez@example.com' : '', hay_sesion: dentro, sin_red: false })
    h.respuestas.cerrar_sesion = () => ((dentro = false), null)
    await vista(p, 'cuenta')
    await p.waitForSelector('#salir')
    expect(await p.textContent('#cuenta-cuerpo .correo-b')).toBe('juan.perez@example.com')
    await p.click('#ir-privacidad')
    await esperar(() => h.comandos('abrir_web').length === 1)
    expect(h.comandos('abrir_web')[0].args.ruta).toMatch(/^https:\/\/[^/]+\/privacidad\/$/)
    await p.click('#salir')
    // Under the gate, which covers it (and keeps it from being painted).
    await p.waitForSelector('#f-entrar', { state: 'attached' })
    expect(await p.isVisible('#puerta')).toBe(true)
    expect(await p.isHidden('#cuenta-pie')).toBe(true)
    expect(await p.evaluate(() => document.body.classList.contains('sin-sesion'))).toBe(true)
    const orden = h.comandos().map((c) => c.comando)
    expect(orden.slice(orden.indexOf('cerrar_sesion'))).toEqual(['cerrar_sesion', 'cuenta', 'cuenta', 'cuenta'])
    // "Ponte una aquí" opens a window of the page's own; the host takes it to the browser.
    await p.evaluate(() => {
      window.abiertas = []
      window.open = (direccion) => (window.abiertas.push(direccion), null)
    })
    await p.$eval('#ir-clave', (a) => a.click())
    await esperar(() => p.evaluate(() => window.abiertas.length === 1))
    expect(await p.evaluate(() => window.abiertas[0])).toMatch(/^https:\/\/[^/]+\/cuenta\/recuperar\/$/)
    expect(h.comandos('abrir_web')).toHaveLength(1)
  })

  test('sin red: nombre Sibra, letra S y el aviso en el pie y en la vista', async () => {
    h = nuevoAnfitrion()
    h.respuestas.cuenta = () => ({ correo: '', hay_sesion: true, sin_red: true })
    const p = await h.abrir('main', 'index.html', { idioma: 'en-US' })
    await p.waitForFunction(() => document.getElementById('pie-nombre').textContent === 'Sibra')
    expect(await p.textContent('#avatar')).toBe('S')
    expect(await p.textContent('#pie-correo')).toBe('Offline right now')
    await vista(p, 'cuenta')
    await p.waitForSelector('#salir')
    expect(await p.textContent('#cuenta-cuerpo .correo-b')).toBe('Offline right now')
  })
})

describe('ajustes', () => {
  test('tamaño: la vista previa cambia, se avisa a la isla antes de guardar una sola clave', async () => {
    const p = await abrir()
    await vista(p, 'ajustes')
    expect(await p.getAttribute('[data-pref="tamano_isla"] button.on', 'value')).toBe('mediano')
    await p.click('[data-pref="tamano_isla"] button[value="grande"]')
    await esperar(() => h.comandos('ajustes_guardar').length === 1)
    expect(await p.evaluate(() => document.getElementById('previa').style.transform)).toBe('scale(1.3)')
    expect(await p.getAttribute('[data-pref="tamano_isla"] button.on', 'value')).toBe('grande')
    const orden = h.registro.filter((r) => r.tipo === 'emitir' || r.comando === 'ajustes_guardar')
    expect(orden.map((r) => r.evento ?? r.args)).toEqual(['sibra://ajustes', { nuevas: { tamano_isla: 'grande' } }])
    expect(orden[0].payload).toEqual({ tamano: 'grande', opacidad: 100 })
  })

  test('listas y deslizador con el aspecto de la página, no el del sistema, en los dos temas', async () => {
    for (const esquema of ['dark', 'light']) {
      const p = await abrir({ esquema })
      await vista(p, 'ajustes')
      const estilo = await p.evaluate(() => {
        const lista = getComputedStyle(document.querySelector('.lista-s'))
        const raiz = getComputedStyle(document.documentElement)
        const carta = document.createElement('i')
        carta.style.color = raiz.getPropertyValue('--carta')
        document.body.append(carta)
        const deslizador = document.querySelector('[data-pref="opacidad_isla"]')
        return {
          lista: [lista.appearance, lista.borderRadius, lista.backgroundColor === getComputedStyle(carta).color],
          deslizador: [getComputedStyle(deslizador).appearance, deslizador.style.getPropertyValue('--lleno')],
        }
      })
      expect(estilo, esquema).toEqual({ lista: ['none', '8px', true], deslizador: ['none', '100%'] })
      await h.cerrar()
    }
  })

  test('deslizar la transparencia desvanece la vista previa y guarda una vez, al soltar', async () => {
    const p = await abrir()
    await vista(p, 'ajustes')
    const caja = await p.locator('[data-pref="opacidad_isla"]').boundingBox()
    const y = caja.y + caja.height / 2
    const x = (v) => caja.x + 8 + ((caja.width - 16) * (v - 55)) / 45
    await p.mouse.move(x(100), y)
    await p.mouse.down()
    await p.mouse.move(x(80), y, { steps: 4 })
    expect(Number(await p.evaluate(() => document.getElementById('previa').style.opacity))).toBeLessThan(0.9)
    await p.mouse.move(x(60), y, { steps: 4 })
    await p.mouse.up()
    await esperar(() => h.comandos('ajustes_guardar').length === 1)
    const valor = h.comandos('ajustes_guardar')[0].args.nuevas.opacidad_isla
    expect(valor).toBeGreaterThanOrEqual(58)
    expect(valor).toBeLessThanOrEqual(62)
    expect(h.emitidos('sibra://ajustes').map((e) => e.payload)).toEqual([{ tamano: 'mediano', opacidad: valor }])
    expect(await p.evaluate(() => document.getElementById('previa').style.opacity)).toBe(String(valor / 100))
  })

  test('interruptores y listas guardan su clave; el idioma cambia la página entera al momento', async () => {
    const p = await abrir()
    await vista(p, 'ajustes')
    await p.click('[data-pref="arranque"]')
    await p.click('[data-pref="sonidos"]')
    await p.selectOption('[data-pref="emojis"]', 'NORMAL')
    await esperar(() => h.comandos('ajustes_guardar').length === 3)
    expect(await p.getAttribute('[data-pref="arranque"]', 'class')).toContain('on')
    await p.selectOption('[data-pref="idioma"]', 'en')
    await esperar(() => h.comandos('ajustes_guardar').length === 4)
    expect(h.comandos('ajustes_guardar').map((c) => c.args.nuevas)).toEqual([{ arranque: true }, { sonidos: false }, { emojis: 'NORMAL' }, { idioma: 'en' }])
    expect(h.emitidos()).toEqual([])
    await p.waitForFunction(() => document.documentElement.lang === 'en')
    expect(await p.textContent('nav a[data-v="ajustes"]')).toBe('Settings')
    expect(await p.textContent('#v-ajustes h1')).toBe('Settings')
    expect(await p.innerHTML('#v-ajustes .aviso')).toMatch(/^<b>Off by default\.<\/b>/)
    expect(await p.getAttribute('#q-historial', 'placeholder')).toBe('Search your dictations')
    await p.selectOption('[data-pref="idioma"]', 'auto')
    await p.waitForFunction(() => document.documentElement.lang === 'es')
  })

  test('el botón del tema guarda claro u oscuro y deja de seguir al sistema', async () => {
    const p = await abrir({ esquema: 'dark' })
    const claro = () => p.evaluate(() => document.documentElement.classList.contains('claro'))
    expect(await claro()).toBe(false)
    await p.emulateMedia({ colorScheme: 'light' })
    await p.waitForFunction(() => document.documentElement.classList.contains('claro'))
    await p.click('#v-tema')
    await esperar(() => h.comandos('ajustes_guardar').length === 1)
    expect(h.comandos('ajustes_guardar')[0].args).toEqual({ nuevas: { tema: 'oscuro' } })
    expect(await claro()).toBe(false)
    await p.emulateMedia({ colorScheme: 'dark' })
    await p.emulateMedia({ colorScheme: 'light' })
    expect(await claro()).toBe(false)
  })
})

test('botones de la ventana y barra de título', async () => {
  const p = await abrir()
  await p.click('#v-min')
  await p.click('#v-max')
  await p.click('#v-cerrar')
  const titulo = await p.locator('.nombre-t').boundingBox()
  await p.mouse.move(titulo.x + 200, titulo.y + 4)
  await p.mouse.down()
  await p.mouse.up()
  await p.dblclick('.nombre-t')
  const ops = () => h.registro.filter((r) => r.tipo === 'ventana').map((r) => r.operacion)
  await esperar(() => ops().length === 6)
  expect(ops()).toEqual(['minimizar', 'maximizar', 'ocultar', 'arrastrar', 'arrastrar', 'maximizar'])
})

test('fuera de la aplicación los botones no hacen nada y lo dice la consola', async () => {
  h = nuevoAnfitrion()
  const p = await h.abrir('main', 'index.html', { sinVentana: true })
  await p.click('#v-cerrar')
  expect(h.registro.some((r) => r.tipo === 'consola' && r.texto.startsWith('no hay ventana de la aplicación'))).toBe(true)
  expect(h.registro.some((r) => r.tipo === 'consola' && r.texto === 'no se pudieron leer los ajustes')).toBe(true)
  expect(await p.isVisible('#puerta')).toBe(true)
})
