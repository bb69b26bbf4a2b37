// Sign-in overlay: the two cards and the living backdrop.
import { invoke, movimientoReducido } from './event.js'
import { cargarInicio } from './inicio.js'
import { llenarPie } from './listas.js'
import { $, abrirSitio, comprobarSesion, seleccionarVista, t } from './pagina.js'

// x, y, colour, alpha, reach, p1, p2, depth
const MANCHAS = [
  [35, 66, '124,58,237', 0.82, 52, 1.7, 4.1, 1],
  [48, 20, '124,58,237', 0.58, 64, 3.3, 0.9, 0.6],
  [67, 46, '42,30,68', 1, 76, 5.2, 2.6, 0.3],
  [80, 84, '255,128,95', 0.74, 52, 0.4, 5.8, 1.3],
  [13, 13, '255,170,132', 0.44, 44, 2.2, 3.7, 0.8],
  [91, 26, '155,107,255', 0.3, 42, 4.6, 1.4, 0.9],
]

// Each blob's centre (percent of the layer) at `segundos` of animation time, with the smoothed
// pointer `suave` giving the parallax.
export function centrosFondo(segundos, suave) {
  const tiempo = segundos * 1.6
  const dx = (suave.x - 0.5) * 4
  const dy = (suave.y - 0.5) * 4
  return MANCHAS.map(([x, y, , , , p1, p2, prof]) => [
    x + (Math.sin(0.55 * tiempo + p1) - Math.sin(p1)) * 14 + dx * prof,
    y + (Math.sin(0.43 * tiempo + p2) - Math.sin(p2)) * 14 + dy * prof,
  ])
}

// The six circular gradients on a canvas of `ancho` × `alto`, as CSS would draw them as the layer's
// backgrounds: the first one on top, the stops at percents of the distance to the farthest corner.
export function pintarFondo(ctx, ancho, alto, centros) {
  ctx.clearRect(0, 0, ancho, alto)
  for (let i = MANCHAS.length - 1; i >= 0; i--) {
    const [, , rgb, a, alcance] = MANCHAS[i]
    const cx = (centros[i][0] / 100) * ancho
    const cy = (centros[i][1] / 100) * alto
    const radio = (Math.hypot(Math.max(cx, ancho - cx), Math.max(cy, alto - cy)) * alcance) / 100
    if (!(radio > 0)) continue
    const g = ctx.createRadialGradient(cx, cy, 0, cx, cy, radio)
    ;[1, 0.844, 0.5, 0.156, 0].forEach((f, k) => g.addColorStop(k / 4, `rgba(${rgb},${a * f})`))
    ctx.fillStyle = g
    ctx.fillRect(0, 0, ancho, alto)
  }
}

// The smoothed point follows the target by 3 % per 60 Hz frame, whatever the real frame rate.
export function suavizar(suave, objetivo, ms) {
  const k = 1 - Math.pow(0.97, Math.max(0, ms) / (1000 / 60))
  suave.x += (objetivo.x - suave.x) * k
  suave.y += (objetivo.y - suave.y) * k
}

// The backdrop is painted at an eighth of its size and stretched: its gradients are smooth, and
// painting them at full size every frame took most of a core in software rendering.
const REDUCCION = 8
// Every repaint of the gate costs tens of milliseconds in software rendering, whatever changed: the
// slow drift is painted twice a second instead of at every display frame.
const MS_ENTRE_CUADROS = 500

function montarFondo(puerta, capa) {
  const lienzo = document.createElement('canvas')
  capa.append(lienzo)
  const ctx = lienzo.getContext('2d')
  const objetivo = { x: 0.5, y: 0.5 }
  const suave = { x: 0.5, y: 0.5 }
  const inicio = performance.now()
  let anterior = inicio
  let programado = false
  let pintado = ''

  // Frames run only while they can change something: the gate shown in a visible window, and time
  // moving (no reduced motion) or the smoothed point still catching up with the pointer.
  const seguir = (espera) => {
    if (programado || puerta.hidden || document.hidden) return
    programado = true
    setTimeout(() => {
      // Hidden while it waited: no frame at all.
      if (puerta.hidden || document.hidden) programado = false
      else requestAnimationFrame(cuadro)
    }, espera)
  }
  const cuadro = (ahora) => {
    programado = false
    if (puerta.hidden || document.hidden) return
    suavizar(suave, objetivo, ahora - anterior)
    anterior = ahora
    const quieto = movimientoReducido()
    const ancho = Math.max(1, Math.ceil(capa.clientWidth / REDUCCION))
    const alto = Math.max(1, Math.ceil(capa.clientHeight / REDUCCION))
    if (lienzo.width !== ancho || lienzo.height !== alto) {
      lienzo.width = ancho
      lienzo.height = alto
      pintado = ''
    }
    const centros = centrosFondo(quieto ? 0 : (ahora - inicio) / 1000, suave)
    const clave = centros.map(([x, y]) => `${x.toFixed(3)} ${y.toFixed(3)}`).join()
    if (clave !== pintado) {
      pintarFondo(ctx, ancho, alto, centros)
      pintado = clave
    }
    const alcanzado = Math.abs(objetivo.x - suave.x) < 1e-4 && Math.abs(objetivo.y - suave.y) < 1e-4
    if (!quieto || !alcanzado) seguir(MS_ENTRE_CUADROS)
  }
  const despertar = () => {
    if (!programado) anterior = performance.now()
    seguir(0)
  }

  puerta.addEventListener('pointermove', (e) => {
    objetivo.x = e.clientX / innerWidth
    objetivo.y = e.clientY / innerHeight
    despertar()
  })
  new MutationObserver(despertar).observe(puerta, { attributes: true, attributeFilter: ['hidden'] })
  document.addEventListener('visibilitychange', despertar)
  addEventListener('resize', despertar)
  matchMedia('(prefers-reduced-motion: reduce)').addEventListener('change', despertar)
  despertar()
}

async function entrar() {
  await comprobarSesion()
  await llenarPie()
  seleccionarVista('inicio')
  await cargarInicio()
}

function google(boton, error) {
  const etiqueta = boton.querySelector('.g-t')
  boton.addEventListener('click', async () => {
    boton.disabled = true
    etiqueta.textContent = t('esperando_google')
    $('pe-error').textContent = ''
    $('pc-error').textContent = ''
    try {
      await invoke('entrar_google')
      await entrar()
    } catch (m) {
      error.textContent = m
    } finally {
      boton.disabled = false
      etiqueta.textContent = t('con_google')
    }
  })
}

export function montarPuerta() {
  $('pe-a-crear').addEventListener('click', () => {
    $('p-entrar').hidden = true
    $('p-crear').hidden = false
  })
  $('pc-a-entrar').addEventListener('click', () => {
    $('p-crear').hidden = true
    $('p-entrar').hidden = false
  })
  $('pe-olvidaste').addEventListener('click', () => abrirSitio('cuenta/recuperar/', 'en/cuenta/recuperar/'))
  google($('pe-google'), $('pe-error'))
  google($('pc-google'), $('pc-error'))

  $('pe-form').addEventListener('submit', async (e) => {
    e.preventDefault()
    const boton = $('pe-boton')
    const etiqueta = boton.querySelector('.b-t')
    boton.disabled = true
    etiqueta.textContent = t('entrando')
    $('pe-error').textContent = ''
    try {
      await invoke('entrar', { correo: $('pe-correo').value, contrasena: $('pe-clave').value })
      await entrar()
    } catch (m) {
      $('pe-error').textContent = m
    } finally {
      boton.disabled = false
      etiqueta.textContent = t('entrar')
    }
  })

  $('pc-form').addEventListener('submit', async (e) => {
    e.preventDefault()
    const boton = $('pc-boton')
    const etiqueta = boton.querySelector('.b-t')
    boton.disabled = true
    etiqueta.textContent = t('creando')
    $('pc-error').textContent = ''
    $('pc-aviso').textContent = ''
    try {
      const dentro = await invoke('crear_cuenta', {
        nombre: $('pc-nombre').value,
        correo: $('pc-correo').value,
        contrasena: $('pc-clave').value,
      })
      if (dentro === true) await entrar()
      else $('pc-aviso').textContent = t('confirma_correo')
    } catch (m) {
      $('pc-error').textContent = m
    } finally {
      boton.disabled = false
      etiqueta.textContent = t('crear_btn')
    }
  })

  montarFondo($('puerta'), $('vivo-fondo'))
}

