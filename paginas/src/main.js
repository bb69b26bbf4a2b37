// Main window: frame, settings view, start-up and navigation.
import { emit, hayVentana, invoke, listen, ventana } from './event.js'
import { escalaPrevia, opacidadDe } from './formato.js'
import { cargarInicio } from './inicio.js'
import {
  alEscribirBusqueda,
  alTeclaPalabra,
  cargarCuenta,
  cargarDiccionario,
  cargarHistorial,
  copiarAlPulsar,
  llenarPie,
} from './listas.js'
import { $, aplicarTema, aplicarTextos, comprobarSesion, estado, seleccionarVista, vistaActual } from './pagina.js'
import { montarPuerta } from './puerta.js'

export function ponerControles() {
  const a = estado.ajustes
  for (const e of document.querySelectorAll('[data-pref]')) {
    const v = a[e.dataset.pref]
    if (e.classList.contains('sw')) e.classList.toggle('on', Boolean(v))
    else if (e.classList.contains('tamanos')) {
      for (const b of e.querySelectorAll('button')) b.classList.toggle('on', b.value === v)
    } else if (v === undefined || v === null) {
      if (e.tagName === 'SELECT') e.selectedIndex = -1
    } else e.value = String(v)
    // The slider's violet part runs up to its thumb.
    if (e.type === 'range') e.style.setProperty('--lleno', `${((e.valueAsNumber - e.min) / (e.max - e.min)) * 100}%`)
  }
  const previa = $('previa')
  previa.style.transform = `scale(${escalaPrevia(a.tamano_isla)})`
  previa.style.opacity = String(opacidadDe(a.opacidad_isla))
}

const CARGAS = {
  inicio: cargarInicio,
  historial: cargarHistorial,
  diccionario: cargarDiccionario,
  cuenta: cargarCuenta,
  ajustes: ponerControles,
}

export async function escribirAjuste(clave, valor) {
  estado.ajustes[clave] = valor
  ponerControles()
  if (clave === 'idioma') {
    aplicarTextos()
    CARGAS[vistaActual()]()
  }
  if (clave === 'tema') aplicarTema()
  if (clave === 'tamano_isla' || clave === 'opacidad_isla') {
    emit('sibra://ajustes', { tamano: estado.ajustes.tamano_isla, opacidad: estado.ajustes.opacidad_isla })
  }
  await invoke('ajustes_guardar', { nuevas: { [clave]: valor } }).catch(() => {})
}

function montarAjustes() {
  for (const e of document.querySelectorAll('[data-pref]')) {
    const clave = e.dataset.pref
    if (e.classList.contains('sw')) {
      e.addEventListener('click', () => escribirAjuste(clave, !estado.ajustes[clave]))
    } else if (e.classList.contains('tamanos')) {
      for (const b of e.querySelectorAll('button')) b.addEventListener('click', () => escribirAjuste(clave, b.value))
    } else if (e.tagName === 'SELECT') {
      e.addEventListener('change', () => escribirAjuste(clave, e.value))
    } else if (e.type === 'range') {
      e.addEventListener('input', () => {
        estado.ajustes[clave] = Number(e.value)
        ponerControles()
      })
      e.addEventListener('change', () => escribirAjuste(clave, Number(e.value)))
    }
  }
}

function montarMarco() {
  const conVentana = hayVentana()
  if (!conVentana) console.log('no hay ventana de la aplicación: los botones de la ventana no hacen nada')
  const op = (nombre) => () => conVentana && ventana(nombre)
  $('titulo').addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.target.closest('button')) return
    // Once a drag has started the window manager holds the pointer and dblclick may never come.
    if (e.detail === 2) op('maximizar')()
    else op('arrastrar')()
  })
  $('v-min').addEventListener('click', op('minimizar'))
  $('v-max').addEventListener('click', op('maximizar'))
  $('v-cerrar').addEventListener('click', op('ocultar'))
  $('v-tema').addEventListener('click', () =>
    escribirAjuste('tema', document.documentElement.classList.contains('claro') ? 'oscuro' : 'claro'),
  )
}

function montarNavegacion() {
  for (const a of document.querySelectorAll('nav a')) {
    a.addEventListener('click', () => {
      if (document.body.classList.contains('sin-sesion')) return
      seleccionarVista(a.dataset.v)
      CARGAS[a.dataset.v]()
    })
  }
  $('q-historial').addEventListener('input', alEscribirBusqueda)
  $('q-palabra').addEventListener('keydown', alTeclaPalabra)
  document.addEventListener('click', copiarAlPulsar)
}

async function paso(nombre, f) {
  try {
    await f()
  } catch (e) {
    console.log(`falló ${nombre}`, e)
  }
}

// A refused refresh ends the session behind the page: the gate, the footer and the account view follow at once.
async function alCambiarSesion() {
  if (await comprobarSesion()) return
  await paso('el pie de la cuenta', llenarPie)
  if (vistaActual() === 'cuenta') await paso('la cuenta', cargarCuenta)
}

async function arrancar() {
  listen('sibra://sesion', alCambiarSesion)
  montarMarco()
  montarNavegacion()
  montarAjustes()
  try {
    const a = await invoke('ajustes_leer')
    estado.ajustes = a && typeof a === 'object' && !Array.isArray(a) ? a : {}
  } catch {
    console.log('no se pudieron leer los ajustes')
    estado.ajustes = {}
  }
  await paso('el tema', aplicarTema)
  await paso('los textos', aplicarTextos)
  await paso('los ajustes', ponerControles)
  await paso('la puerta', montarPuerta)
  if (await comprobarSesion()) {
    await paso('el pie de la cuenta', llenarPie)
    await paso('el inicio', cargarInicio)
  }
  document.documentElement.dataset.listo = '1'
}

arrancar()
