// Shared page script: commands, events and window operations over the host's bridge, plus the few
// helpers every page needs. All code shared between pages lives here, so the build keeps one shared
// script and no extra chunk.

const oyentes = new Map()

// The transport that the host installs before any page script runs: `window.__sibra.enviar(texto)`
// takes one message as JSON text and returns a promise of the reply. Each host carries it its own way
// (a script message handler, web messages); the pages never see which.
function transporte() {
  const w = typeof window === 'undefined' ? undefined : window
  const enviar = w?.__sibra?.enviar
  return typeof enviar === 'function' ? enviar : undefined
}

function enviar(mensaje) {
  const t = transporte()
  if (!t) return Promise.reject('no hay ventana de la aplicación')
  try {
    return Promise.resolve(t(JSON.stringify(mensaje)))
  } catch (e) {
    return Promise.reject(textoDeError(e))
  }
}

// The host may hand the reply back as a parsed value or as JSON text.
function leerRespuesta(r) {
  if (typeof r !== 'string') return r === undefined ? null : r
  try {
    return JSON.parse(r)
  } catch {
    return r
  }
}

// Rejections carry the bare message text, never "Error: …".
export function textoDeError(e) {
  if (typeof e === 'string') {
    try {
      const v = JSON.parse(e)
      if (typeof v === 'string') return v
    } catch {
      /* plain text */
    }
    return e
  }
  if (e && typeof e.message === 'string') return e.message
  return String(e)
}

export function invoke(comando, args = {}) {
  return enviar({ tipo: 'invocar', comando, args }).then(leerRespuesta, (e) => {
    throw textoDeError(e)
  })
}

export function emit(evento, payload = null) {
  return enviar({ tipo: 'emitir', evento, payload }).then(
    () => null,
    () => null,
  )
}

// To the window labelled `etiqueta` only (and the back-end listeners). Unlike emit it reports a
// failure: a label that no window has rejects with the host's message.
export function emitTo(etiqueta, evento, payload = null) {
  return enviar({ tipo: 'emitir', evento, payload, destino: etiqueta }).then(
    () => null,
    (e) => {
      throw textoDeError(e)
    },
  )
}

export function listen(evento, manejador) {
  if (!oyentes.has(evento)) oyentes.set(evento, new Set())
  oyentes.get(evento).add(manejador)
  return () => oyentes.get(evento)?.delete(manejador)
}

export function once(evento, manejador) {
  const quitar = listen(evento, (e) => {
    quitar()
    manejador(e)
  })
  return quitar
}

function recibir(m) {
  let o
  try {
    o = typeof m === 'string' ? JSON.parse(m) : m
  } catch {
    return
  }
  if (!o || o.tipo !== 'evento' || typeof o.evento !== 'string') return
  for (const h of [...(oyentes.get(o.evento) ?? [])]) {
    try {
      h({ event: o.evento, payload: o.payload })
    } catch (e) {
      console.error(e)
    }
  }
}

if (typeof window !== 'undefined') {
  window.__sibra = Object.assign(window.__sibra ?? {}, { recibir })
}

// Operations on the page's own window: "arrastrar", "minimizar", "maximizar", "ocultar".
export function hayVentana() {
  return Boolean(transporte())
}

export function ventana(operacion) {
  return enviar({ tipo: 'ventana', operacion }).catch(() => null)
}

// The application's information from the host: name, version, identifier and the maker's site
// (`sitio_web`), which the program decides at run time.
export function aplicacion() {
  return enviar({ tipo: 'aplicacion' }).then(leerRespuesta, (e) => {
    throw textoDeError(e)
  })
}

// Outside text goes into markup only through this.
export function escapar(texto) {
  return String(texto ?? '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
}

// "es" when the language begins with "es", else "en"; a missing language counts as "en".
export function idiomaDe(idioma) {
  return String(idioma || 'en').toLowerCase().startsWith('es') ? 'es' : 'en'
}

export function idiomaNavegador() {
  return idiomaDe(typeof navigator === 'undefined' ? '' : navigator.language)
}

export function movimientoReducido() {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches
}

export const DURACION_CUENTA = 5000
export const CIRCUNFERENCIA_ARO = 2 * Math.PI * 17

// Five-second countdown driven by frame times; pausing freezes the remaining time.
export class CuentaAtras {
  constructor() {
    this.reiniciar()
  }

  reiniciar() {
    this.inicio = null
    this.restante = DURACION_CUENTA
    this.pausada = false
  }

  // Advances to frame time t (ms) and returns the remaining milliseconds.
  paso(t) {
    if (this.inicio === null) this.inicio = t
    if (this.pausada) this.inicio = t - (DURACION_CUENTA - this.restante)
    else this.restante = Math.max(0, DURACION_CUENTA - (t - this.inicio))
    return this.restante
  }

  desplazamiento() {
    return CIRCUNFERENCIA_ARO * (1 - this.restante / DURACION_CUENTA)
  }
}

// Runs a countdown on display frames and calls alTerminar once it reaches zero.
export class RelojAro {
  constructor(aro, alTerminar) {
    this.aro = aro
    this.alTerminar = alTerminar
    this.cuenta = new CuentaAtras()
    this.marco = 0
    this.cuadro = (t) => {
      this.marco = 0
      const r = this.cuenta.paso(t)
      this.pintar()
      if (r > 0) this.marco = requestAnimationFrame(this.cuadro)
      else this.alTerminar()
    }
  }

  pintar() {
    this.aro?.setAttribute('stroke-dashoffset', this.cuenta.desplazamiento().toFixed(2))
  }

  parar() {
    if (this.marco) cancelAnimationFrame(this.marco)
    this.marco = 0
  }

  reiniciar() {
    this.parar()
    this.cuenta.reiniciar()
    this.pintar()
    this.marco = requestAnimationFrame(this.cuadro)
  }

  pausar(si) {
    this.cuenta.pausada = si
  }
}
