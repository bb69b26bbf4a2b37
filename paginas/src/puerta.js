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

export function fondoVivo(segundos, suave) {
  const tiempo = segundos * 1.6
  const dx = (suave.x - 0.5) * 4
  const dy = (suave.y - 0.5) * 4
  return MANCHAS.map(([x, y, rgb, a, alcance, p1, p2, prof]) => {
    const cx = x + (Math.sin(0.55 * tiempo + p1) - Math.sin(p1)) * 14 + dx * prof
    const cy = y + (Math.sin(0.43 * tiempo + p2) - Math.sin(p2)) * 14 + dy * prof
    const paradas = [1, 0.844, 0.5, 0.156, 0]
      .map((f, i) => `rgba(${rgb},${a * f}) ${((alcance * i) / 4).toFixed(2)}%`)
      .join(', ')
    return `radial-gradient(circle at ${cx.toFixed(3)}% ${cy.toFixed(3)}%, ${paradas})`
  }).join(', ')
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

  const puerta = $('puerta')
  const fondo = $('vivo-fondo')
  const objetivo = { x: 0.5, y: 0.5 }
  const suave = { x: 0.5, y: 0.5 }
  puerta.addEventListener('pointermove', (e) => {
    objetivo.x = e.clientX / innerWidth
    objetivo.y = e.clientY / innerHeight
  })
  const inicio = performance.now()
  let pintado = ''
  const cuadro = (ahora) => {
    requestAnimationFrame(cuadro)
    if (puerta.hidden) return
    suave.x += (objetivo.x - suave.x) * 0.03
    suave.y += (objetivo.y - suave.y) * 0.03
    // A still backdrop (reduced motion, pointer at rest) is not repainted.
    const nuevo = fondoVivo(movimientoReducido() ? 0 : (ahora - inicio) / 1000, suave)
    if (nuevo !== pintado) fondo.style.background = pintado = nuevo
  }
  requestAnimationFrame(cuadro)
}
