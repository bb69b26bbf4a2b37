// Floating status window: the island, its animated face, the pill and the hands-free buttons.
import { emit, idiomaNavegador, invoke, listen, movimientoReducido } from './event.js'
import {
  Muelle,
  anchoIsla,
  direccionPuntero,
  elegirAccion,
  escalaYOpacidad,
  estadoInterno,
  textoPildora,
} from './isla_logica.js'

const W = 150
const H = 46
const CX = 75
const CY = 21
const BLANCO = '#fff'
const ORO = '#FFC93C'

const dock = document.getElementById('dock')
const isla = document.getElementById('isla')
const lienzo = document.getElementById('face')
const botones = document.getElementById('isla-botones')
const pildora = document.getElementById('t')
const ctx = lienzo.getContext('2d')

const idioma = idiomaNavegador()
const m = {
  gx: new Muelle(0, 0.14, 0.76),
  gy: new Muelle(0, 0.14, 0.76),
  abierto: new Muelle(1, 0.22, 0.62),
  estirar: new Muelle(1, 0.18, 0.58),
  bostezo: new Muelle(0, 0.2, 0.7),
  extras: new Muelle(0, 0.12, 0.8),
}

const vida = {
  estado: 'idle',
  manosLibres: false,
  accion: null, // { nombre, fin }
  proxima: 0,
  parpadeos: 0,
  parpadeo: 0,
  inicioGuardado: 0,
  puntero: null,
  temporizadores: [],
}

function ponerEscala(o) {
  const { escala, opacidad } = escalaYOpacidad(o)
  document.body.style.setProperty('--escala', String(escala))
  document.body.style.setProperty('--opacidad', String(opacidad))
}

function despues(ms, f) {
  vida.temporizadores.push(setTimeout(f, ms))
}

function patada(conEstiramiento) {
  for (const id of vida.temporizadores) clearTimeout(id)
  vida.temporizadores = []
  m.abierto.objetivo = 0.55
  despues(90, () => {
    m.abierto.objetivo = 1.15
    despues(220, () => (m.abierto.objetivo = 1))
  })
  if (conEstiramiento) {
    m.estirar.objetivo = 0.9
    despues(180, () => (m.estirar.objetivo = 1))
  }
}

function boton(clase, texto, valor) {
  const b = document.createElement('button')
  b.type = 'button'
  b.className = clase
  b.textContent = texto
  b.addEventListener('click', () => emit('sibra://boton', { boton: valor }))
  return b
}

export function entrar(s) {
  const ahora = performance.now()
  if (['listening', 'done', 'greet', 'tope'].includes(s)) patada(true)
  else if (s === 'guardando') {
    vida.inicioGuardado = ahora
    patada(false)
  } else m.abierto.objetivo = 1
  vida.estado = s
  vida.accion = null
  vida.proxima = ahora + 1200
  const conBotones = s === 'listening' && vida.manosLibres
  dock.className = s
  // The pill keeps its last text while it closes, so that it never shows empty.
  const texto = conBotones ? '' : textoPildora(s, vida.manosLibres, idioma)
  if (texto) {
    pildora.textContent = texto
    dock.classList.add('has-status')
  }
  if (conBotones) {
    botones.replaceChildren(boton('ok', '✓', 'ok'), boton('no', '✕', 'no'))
    dock.classList.add('botones-dentro')
  } else botones.replaceChildren()
  isla.style.width = `${anchoIsla(s, conBotones)}px`
  isla.style.height = '50px'
  if (document.hidden) alInstante()
}

// The engine holds the CSS transitions of a hidden page where they are and plays them at the next
// show: a pill closing as the window hid would come back as an empty blob. Hidden, every change takes
// its end value at once.
function alInstante() {
  dock.classList.add('al-instante')
  void dock.offsetHeight
  dock.classList.remove('al-instante')
}
document.addEventListener('visibilitychange', () => {
  if (document.hidden) alInstante()
})

function empezarAccion(t) {
  const { nombre, duracion } = elegirAccion(Math.random())
  vida.accion = { nombre, fin: t + duracion }
  if (nombre === 'blink') vida.parpadeos = Math.random() < 0.28 ? 2 : 1
  else if (nombre === 'look') {
    m.gx.objetivo = Math.random() * 2 - 1
    m.gy.objetivo = Math.random() - 0.5
  } else if (nombre === 'settle') m.gy.objetivo = 0.5
  else if (nombre === 'stretch') {
    m.estirar.objetivo = 1.14
    m.abierto.objetivo = 1.25
  } else if (nombre === 'yawn') {
    m.abierto.objetivo = 0.18
    m.bostezo.objetivo = 1
  }
}

function terminarAccion(t) {
  const nombre = vida.accion.nombre
  if (nombre === 'look') {
    m.gx.objetivo = 0
    m.gy.objetivo = 0
  } else if (nombre === 'settle') m.gy.objetivo = 0
  else if (nombre === 'stretch') {
    m.estirar.objetivo = 1
    m.abierto.objetivo = 1
  } else if (nombre === 'yawn') {
    m.abierto.objetivo = 1
    m.bostezo.objetivo = 0
  }
  vida.accion = null
  vida.proxima = t + 900 + Math.random() * 2600
}

// Drawing helpers.
function capsula(x, y, ancho, alto) {
  const r = Math.min(ancho, alto) / 2
  ctx.beginPath()
  ctx.roundRect(x - ancho / 2, y - alto / 2, ancho, alto, r)
  ctx.fill()
}

function linea(x1, y1, x2, y2) {
  ctx.beginPath()
  ctx.moveTo(x1, y1)
  ctx.lineTo(x2, y2)
  ctx.stroke()
}

function curva(x1, y1, cx, cy, x2, y2) {
  ctx.beginPath()
  ctx.moveTo(x1, y1)
  ctx.quadraticCurveTo(cx, cy, x2, y2)
  ctx.stroke()
}

function estrella(x, y, r, angulo, color) {
  ctx.save()
  ctx.translate(x, y)
  ctx.rotate(angulo)
  ctx.fillStyle = color
  ctx.beginPath()
  for (let k = 0; k < 4; k++) {
    const a = (k * Math.PI) / 2
    const b = a + Math.PI / 4
    if (k === 0) ctx.moveTo(r * Math.cos(a), r * Math.sin(a))
    else ctx.lineTo(r * Math.cos(a), r * Math.sin(a))
    ctx.quadraticCurveTo(0, 0, 0.24 * r * Math.cos(b), 0.24 * r * Math.sin(b))
  }
  ctx.closePath()
  ctx.fill()
  ctx.restore()
}

function mano(x, y, escala, giro) {
  ctx.save()
  ctx.translate(x, y)
  ctx.rotate(giro)
  ctx.scale(escala, escala)
  ctx.fillStyle = BLANCO
  ctx.beginPath()
  ctx.roundRect(-4.2, -7.6, 8.4, 13, 4)
  ctx.roundRect(-8.4, -1.8, 4.2, 7.4, 2.1)
  ctx.fill()
  ctx.globalCompositeOperation = 'destination-out'
  ctx.lineWidth = 1.5
  linea(-1.2, -7.2, -1.2, -1.4)
  linea(1.4, -7.2, 1.4, -1.4)
  linea(-4.4, -1.6, -4.4, 4.4)
  ctx.restore()
}

function disquete(x, y, escala, giro, alfa) {
  ctx.save()
  ctx.translate(x, y)
  ctx.rotate(giro)
  ctx.scale(escala, escala)
  ctx.globalAlpha *= alfa
  ctx.fillStyle = BLANCO
  ctx.beginPath()
  ctx.roundRect(-8, -8, 16, 16, 1.8)
  ctx.fill()
  ctx.fillStyle = '#0D0A16'
  ctx.fillRect(-4.2, -8, 8.4, 5.4)
  ctx.fillRect(-5.2, 0.6, 10.4, 6.8)
  ctx.fillStyle = BLANCO
  ctx.fillRect(0.4, -7.4, 2.2, 4.2)
  ctx.restore()
  mano(x - 13, y + 7, 0.9 * escala, -0.5 + giro)
}

function dibujarGuardado(t, e) {
  const a = Math.min(1, (t - vida.inicioGuardado) / 2400)
  const x = CX + 26
  let y = CY
  let escala = 1
  let giro = 0
  let alfa = 1
  if (a < 0.22) {
    const f = a / 0.22
    escala = f
    alfa = f
    y = CY + 16 * (1 - f)
    giro = 0.5 * (1 - f)
  } else if (a < 0.52) {
    const f = (a - 0.22) / 0.3
    y = CY - 2.2 * Math.sin(f * Math.PI * 2)
    giro = 0.09 * Math.sin(f * Math.PI * 4)
  } else if (a < 0.72) {
    const f = (a - 0.52) / 0.2
    y = CY + 26 * f
    giro = 0.2 * f
    alfa = 1 - f
  } else alfa = 0
  if (alfa > 0) disquete(x, y, escala, giro, alfa)
  if (a >= 0.72) {
    const f = Math.min(1, (a - 0.72) / 0.12)
    ctx.save()
    ctx.globalAlpha *= f * e
    ctx.translate(x, CY)
    ctx.scale(0.6 + 0.4 * f, 0.6 + 0.4 * f)
    ctx.strokeStyle = '#2FBF71'
    ctx.lineWidth = 3
    ctx.beginPath()
    ctx.moveTo(-7, 1)
    ctx.lineTo(-2, 6)
    ctx.lineTo(8, -6)
    ctx.stroke()
    ctx.restore()
  }
}

function dibujarEscucha(t, e) {
  const a = 0.09 * Math.sin(t / 420)
  const px = CX - 27
  const py = CY - 1
  ctx.save()
  ctx.translate(px, py)
  ctx.rotate(a)
  ctx.scale(-1, 1)
  ctx.lineWidth = 2.4
  ctx.beginPath()
  ctx.arc(0, 0, 6.4, -0.62 * Math.PI, 0.52 * Math.PI)
  ctx.stroke()
  ctx.restore()
  ctx.lineWidth = 1.7
  for (let k = 0; k < 3; k++) {
    const f = (t / 620 + 0.34 * k) % 1
    ctx.save()
    ctx.globalAlpha *= (1 - f) * 0.8
    ctx.beginPath()
    ctx.arc(px, py, 26 + 11 * f, 0.89 * Math.PI, 1.11 * Math.PI)
    ctx.stroke()
    ctx.restore()
  }
  mano(CX - 40, CY + 2, 0.92 * e, -0.42 + 1.6 * a)
  mano(CX + 39, CY + 4, 0.92 * e, 0.34 - 1.4 * a)
}

function dibujar(t) {
  const reducido = movimientoReducido()
  for (const s of Object.values(m)) s.paso()
  if (!reducido) {
    if (vida.parpadeos > 0 && vida.parpadeo <= 0) {
      m.abierto.objetivo = 0.06
      vida.parpadeo = 90
      vida.parpadeos--
    } else if (vida.parpadeo > 0) {
      vida.parpadeo -= 16
      if (vida.parpadeo <= 0) m.abierto.objetivo = vida.accion?.nombre === 'yawn' ? 0.18 : 1
    }
  }
  const s = vida.estado
  ctx.setTransform(1, 0, 0, 1, 0, 0)
  ctx.clearRect(0, 0, lienzo.width, lienzo.height)
  const dpr = Math.min(2, devicePixelRatio || 1)
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0)
  const st = m.estirar.valor
  ctx.translate(CX, CY)
  ctx.scale(1 / Math.sqrt(st), st)
  ctx.translate(-CX, -CY)
  ctx.strokeStyle = BLANCO
  ctx.fillStyle = BLANCO
  ctx.lineCap = 'round'
  ctx.lineJoin = 'round'

  const ab = m.abierto.valor
  const y = CY + m.gy.valor * 2.4
  for (const lado of [-1, 1]) {
    const x = CX + lado * 14 + m.gx.valor * 4.5
    if (s === 'done') estrella(x, y, 9.5 * Math.min(1.15, ab), t / 700, ORO)
    else if (s === 'greet' || s === 'guardando') {
      ctx.lineWidth = 2.8
      curva(x - 6, y + 3, x, y - 7, x + 6, y + 3)
    } else if (s === 'thinking') {
      const ceja = Math.sin(t / 950)
      ctx.lineWidth = 2.2
      if (lado < 0) {
        capsula(x, y, 8.2, 2 * Math.max(1.4, 2.5 * ab))
        linea(x - 5.4, y - 8.8 + ceja * 0.6, x + 4.7, y - 5.4 + ceja * 0.6)
      } else {
        capsula(x, y - 3.4, 7.8, 2 * Math.max(2, 6.2 * ab))
        linea(x - 4.6, y - 10.8 - ceja * 0.6, x + 5.2, y - 11.9 - ceja * 0.6)
      }
    } else {
      const h = s === 'listening' ? 10.5 : 8.6
      capsula(x, y, 7.8, 2 * Math.max(1.6, h * ab))
    }
  }

  const bx = CX + m.gx.valor * 4.5
  ctx.lineWidth = 2.5
  if (s === 'listening') {
    const hondo = 6 * (0.3 + 0.7 * Math.abs(Math.sin(t / 150)))
    curva(bx - 6, y + 12, bx, y + 12 + hondo, bx + 6, y + 12)
  } else if (s === 'thinking') {
    const d = 1.8 * Math.sin(t / 950)
    linea(bx - 4.2 + d, y + 13, bx + 2.2 + d, y + 13)
  } else if (m.bostezo.valor > 0.05) {
    const hondo = 10 * m.bostezo.valor
    ctx.beginPath()
    ctx.moveTo(bx - 5, y + 11)
    ctx.quadraticCurveTo(bx, y + 11 + hondo, bx + 5, y + 11)
    ctx.quadraticCurveTo(bx, y + 11 - hondo * 0.3, bx - 5, y + 11)
    ctx.stroke()
  } else if (s === 'done' || s === 'greet' || s === 'guardando') {
    curva(bx - 7, y + 11, bx, y + 18, bx + 7, y + 11)
  } else curva(bx - 5.5, y + 12, bx, y + 16, bx + 5.5, y + 12)

  m.extras.objetivo = ['done', 'greet', 'listening', 'guardando'].includes(s) ? 1 : 0
  const e = m.extras.valor
  if (e > 0.03) {
    ctx.save()
    ctx.globalAlpha = Math.min(1, e)
    ctx.translate(0, (1 - e) * 6)
    if (s === 'done') {
      estrella(CX + 34, CY - 8, (4.4 + 1.5 * Math.sin(t / 300)) * e, t / 500, ORO)
      estrella(CX + 41, CY + 5, (3.2 + 1.2 * Math.sin(t / 260 + 1)) * e, -t / 600, ORO)
      estrella(CX - 35, CY + 6, (3.6 + 1.2 * Math.sin(t / 280 + 2)) * e, t / 450, ORO)
    } else if (s === 'guardando') dibujarGuardado(t, e)
    else if (s === 'listening') dibujarEscucha(t, e)
    else if (s === 'greet') {
      mano(CX + 34, CY - 1, 1.05, 0.45 * Math.sin(t / 170) * e)
      mano(CX - 34, CY + 2, 0.9, -0.3 * Math.sin(t / 170) * e)
    }
    ctx.restore()
  }
}

function cuadro(t) {
  requestAnimationFrame(cuadro)
  if (!movimientoReducido()) {
    if (vida.estado === 'idle' && !vida.accion && t > vida.proxima) empezarAccion(t)
    if (vida.accion && t > vida.accion.fin) terminarAccion(t)
    if (vida.puntero?.cerca && !vida.accion) {
      m.gx.objetivo = vida.puntero.x
      m.gy.objetivo = vida.puntero.y
    }
    if (vida.estado === 'thinking') {
      m.gx.objetivo = Math.sin(t / 1750) * 0.55
      m.gy.objetivo = -0.55 + Math.sin(t / 1250) * 0.28
    }
  }
  dibujar(t)
  isla.style.transform = movimientoReducido() ? '' : `translateY(${(Math.sin(t / 2100) * 0.7).toFixed(2)}px)`
}

function montarLienzo() {
  const dpr = Math.min(2, devicePixelRatio || 1)
  lienzo.width = Math.round(W * dpr)
  lienzo.height = Math.round(H * dpr)
  requestAnimationFrame(cuadro)
}

addEventListener('pointermove', (e) => {
  const r = isla.getBoundingClientRect()
  vida.puntero = direccionPuntero(e.clientX - (r.left + r.width / 2), e.clientY - (r.top + r.height / 2))
})

montarLienzo()
listen('sibra://estado', ({ payload }) => {
  vida.manosLibres = payload?.modo === 'manoslibres'
  entrar(estadoInterno(payload?.estado))
})
listen('sibra://ajustes', ({ payload }) => ponerEscala(payload))
invoke('ajustes_leer').then(ponerEscala, () => {})
entrar('idle')
document.documentElement.dataset.listo = '1'
