// Pure rules of the floating window: states, widths, texts, scale and the face's springs.

export const ESTADOS = {
  reposo: 'idle',
  escuchando: 'listening',
  pensando: 'thinking',
  listo: 'done',
  saludando: 'greet',
  guardando: 'guardando',
  tope: 'tope',
}

export function estadoInterno(estado) {
  return Object.hasOwn(ESTADOS, String(estado)) ? ESTADOS[estado] : 'idle'
}

const ANCHOS = { idle: 118, listening: 150, thinking: 118, done: 158, greet: 150, guardando: 160, tope: 150 }
export const ANCHO_BOTONES = 62

export function anchoIsla(estado, conBotones) {
  return (ANCHOS[estado] ?? 118) + (conBotones ? ANCHO_BOTONES : 0)
}

export function textoPildora(estado, manosLibres, idioma) {
  const es = idioma === 'es'
  if (estado === 'greet') {
    if (manosLibres) return es ? '¡Hola! Toca Ctrl+Alt dos veces y habla.' : 'Hi! Tap Ctrl+Alt twice and speak.'
    return es ? '¡Hola! Mantén Ctrl+Alt y habla.' : 'Hi! Hold Ctrl+Alt and speak.'
  }
  if (estado === 'tope') return es ? 'Límite de 10 min: sigue donde te quedaste.' : '10 min limit: pick up where you left off.'
  return ''
}

const ESCALAS = { chico: 0.78, mediano: 1, grande: 1.28 }

// From the settings object (tamano_isla, opacidad_isla) or the event payload (tamano, opacidad);
// the settings keys win.
export function escalaYOpacidad(o) {
  const v = o && typeof o === 'object' ? o : {}
  const tamano = 'tamano_isla' in v ? v.tamano_isla : v.tamano
  const escala = Object.hasOwn(ESCALAS, String(tamano)) ? ESCALAS[tamano] : 1
  const pct = Number(v.opacidad_isla ?? v.opacidad ?? 100)
  return { escala, opacidad: (Number.isFinite(pct) ? pct : 100) / 100 }
}

export class Muelle {
  constructor(valor, k, amortiguacion) {
    this.valor = valor
    this.objetivo = valor
    this.velocidad = 0
    this.k = k
    this.amortiguacion = amortiguacion
  }

  paso() {
    this.velocidad = (this.velocidad + (this.objetivo - this.valor) * this.k) * this.amortiguacion
    this.valor += this.velocidad
    return this.valor
  }
}

// Idle actions with their weights and durations.
export const ACCIONES = [
  ['blink', 0.42, 160],
  ['look', 0.28, 1100],
  ['settle', 0.14, 700],
  ['stretch', 0.1, 900],
  ['yawn', 0.06, 1500],
]

export function elegirAccion(r) {
  let acumulado = 0
  for (const [nombre, p, duracion] of ACCIONES) {
    acumulado += p
    if (r < acumulado) return { nombre, duracion }
  }
  const [nombre, , duracion] = ACCIONES[ACCIONES.length - 1]
  return { nombre, duracion }
}

export function direccionPuntero(dx, dy) {
  const cerca = Math.hypot(dx, dy) < 380
  const limitar = (v) => Math.max(-1, Math.min(1, v))
  return { cerca, x: limitar(dx / 240), y: limitar(dy / 200) }
}
