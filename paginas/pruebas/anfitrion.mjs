// Test host for the built pages: serves paginas/dist on 127.0.0.1, drives Debian's chromium and
// plays the program's side of the page bridge, recording every command, event and window operation.
import { readFile } from 'node:fs/promises'
import { createServer } from 'node:http'
import { dirname, extname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'

const raiz = resolve(dirname(fileURLToPath(import.meta.url)), '..')
export const DIST = join(raiz, 'dist')

const TIPOS = { '.html': 'text/html', '.js': 'text/javascript', '.ttf': 'font/ttf' }

export async function servirDist() {
  const servidor = createServer(async (pet, res) => {
    const ruta = new URL(pet.url, 'http://x').pathname
    try {
      const cuerpo = await readFile(join(DIST, ruta.replace(/\.\.+/g, '')))
      res.writeHead(200, { 'content-type': TIPOS[extname(ruta)] ?? 'application/octet-stream' })
      res.end(cuerpo)
    } catch {
      res.writeHead(404)
      res.end()
    }
  })
  await new Promise((ok) => servidor.listen(0, '127.0.0.1', ok))
  return { url: `http://127.0.0.1:${servidor.address().port}`, cerrar: () => servidor.close() }
}

export function lanzarChromium() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: [
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  })
}

// Replies of a signed-in user with a small history; tests override entries.
export function respuestasBase() {
  return {
    cuenta: () => ({ correo: 'juan.perez@example.com', hay_sesion: true, sin_red: false }),
    ajustes_leer: () => ({
      arranque: false,
      sonidos: true,
      emojis: 'SUTIL',
      idioma: 'auto',
      barra_tareas: false,
      tema: 'auto',
      tamano_isla: 'mediano',
      opacidad_isla: 100,
      proponer_palabras: false,
    }),
    ajustes_guardar: () => null,
    estadisticas: () => ({
      palabras_hoy: 0,
      palabras_total: 0,
      dictados_total: 0,
      racha: 0,
      mejor_racha: 0,
      palabras_diccionario: 0,
      por_dia: [],
      por_programa: [],
      hitos_siempre: [100, 500, 1000, 5000, 10000, 25000],
      avance_siempre: 0,
    }),
    historial_buscar: () => [],
    diccionario_listar: () => [],
    diccionario_anadir: () => true,
    diccionario_borrar: () => null,
    icono_programa: () => null,
    abrir_web: () => null,
    cerrar_sesion: () => null,
    entrar: () => null,
    crear_cuenta: () => true,
    entrar_google: () => null,
  }
}

// A failure reply: the host rejects with the message text.
export class Fallo {
  constructor(mensaje) {
    this.mensaje = mensaje
  }
}

// The host's transport, installed before the page's scripts as the program's hosts do.
const PUENTE = `
  window.__sibra = Object.assign(window.__sibra ?? {}, { enviar: (texto) =>
    window.__anfitrion(texto).then((r) => (r.ok ? r.json : Promise.reject(r.error))) });
`

export class Anfitrion {
  constructor(navegador, url) {
    this.navegador = navegador
    this.url = url
    this.respuestas = respuestasBase()
    // What the host answers for the application's information; tests change the site.
    this.aplicacion = { identificador: 'app.telmora.escritorio', nombre: 'Sibra', sitio_web: 'https://telmora.app/', version: '1.0.5' }
    this.registro = []
    this.paginas = new Map()
  }

  // Opens one of the four pages as window `etiqueta`.
  async abrir(etiqueta, archivo, opciones = {}) {
    const contexto = await this.navegador.newContext({
      locale: opciones.idioma ?? 'es-ES',
      colorScheme: opciones.esquema ?? 'dark',
      // Reduced motion by default: the animations cost a lot of software rendering on a busy machine.
      reducedMotion: opciones.reducido === false ? 'no-preference' : 'reduce',
      viewport: opciones.tamano ?? { width: 980, height: 700 },
      deviceScaleFactor: opciones.escala ?? 1,
    })
    await contexto.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: this.url })
    const pagina = await contexto.newPage()
    pagina.on('pageerror', (e) => this.registro.push({ ventana: etiqueta, tipo: 'error-pagina', mensaje: String(e) }))
    pagina.on('console', (m) => this.registro.push({ ventana: etiqueta, tipo: 'consola', texto: m.text() }))
    if (opciones.reloj) await pagina.clock.install({ time: opciones.reloj })
    if (opciones.sinVentana !== true) {
      await pagina.exposeFunction('__anfitrion', (texto) => this.atender(etiqueta, texto))
      await pagina.addInitScript(PUENTE)
    }
    this.paginas.set(etiqueta, pagina)
    await pagina.goto(`${this.url}/${archivo}`)
    await pagina.waitForFunction(() => document.documentElement.dataset.listo === '1')
    // A test clock stands still from here on: only runFor moves it.
    if (opciones.reloj) await pagina.clock.pauseAt((await pagina.evaluate(() => Date.now())) + 1000)
    return pagina
  }

  async atender(ventana, texto) {
    const m = JSON.parse(texto)
    this.registro.push({ ventana, ...m })
    if (m.tipo === 'emitir') {
      if (m.destino !== undefined && !this.paginas.has(m.destino))
        return { ok: false, error: `no hay ninguna ventana "${m.destino}" a la que enviar el evento` }
      await this.evento(m.evento, m.payload, m.destino)
      return { ok: true, json: 'null' }
    }
    if (m.tipo === 'ventana') return { ok: true, json: 'null' }
    if (m.tipo === 'aplicacion') return { ok: true, json: JSON.stringify(this.aplicacion) }
    const f = this.respuestas[m.comando]
    if (!f) return { ok: false, error: `comando desconocido ${m.comando}` }
    try {
      const v = await f(m.args ?? {})
      if (v instanceof Fallo) return { ok: false, error: v.mensaje }
      return { ok: true, json: JSON.stringify(v ?? null) }
    } catch (e) {
      return { ok: false, error: String(e?.message ?? e) }
    }
  }

  // Broadcasts an event to every open page, or sends it to the window `destino` only, the way the host does.
  async evento(evento, payload, destino) {
    const texto = JSON.stringify({ tipo: 'evento', evento, payload })
    for (const [etiqueta, p] of this.paginas) {
      if (destino !== undefined && etiqueta !== destino) continue
      if (!p.isClosed()) await p.evaluate((m) => window.__sibra?.recibir(m), texto).catch(() => {})
    }
  }

  comandos(nombre) {
    return this.registro.filter((r) => r.tipo === 'invocar' && (!nombre || r.comando === nombre))
  }

  emitidos(evento) {
    return this.registro.filter((r) => r.tipo === 'emitir' && (!evento || r.evento === evento))
  }

  async cerrar() {
    for (const p of this.paginas.values()) await p.context().close().catch(() => {})
    this.paginas.clear()
  }
}

// Waits until cond() is truthy (polling), failing after ms.
export async function esperar(cond, ms = 5000, que = 'la condición') {
  const limite = Date.now() + ms
  for (;;) {
    const v = await cond()
    if (v) return v
    if (Date.now() > limite) throw new Error(`no se cumplió ${que}`)
    await new Promise((ok) => setTimeout(ok, 20))
  }
}

// A reply the test resolves or rejects when it wants.
export function pendiente() {
  let resolver
  let rechazar
  const promesa = new Promise((ok, mal) => {
    resolver = ok
    rechazar = mal
  })
  return { promesa, resolver, rechazar }
}
