// State and helpers shared by the views of the main window.
import { aplicacion, invoke } from './event.js'
import { idiomaPagina, texto } from './formato.js'
import { COMO_MARCADO, textos } from './textos.js'

export const estado = {
  ajustes: {},
  idioma: 'es',
}

export const $ = (id) => document.getElementById(id)

export const t = (clave, ...valores) => texto(estado.idioma, clave, ...valores)

// Small element builder: outside text only ever goes in through textContent.
export function el(etiqueta, clase, contenido) {
  const e = document.createElement(etiqueta)
  if (clase) e.className = clase
  if (contenido !== undefined) e.textContent = contenido
  return e
}

export function aplicarTextos() {
  estado.idioma = idiomaPagina(estado.ajustes.idioma, navigator.language)
  const fila = textos[estado.idioma]
  for (const e of document.querySelectorAll('[data-t]')) {
    const v = fila[e.dataset.t]
    if (typeof v !== 'string') continue
    if (COMO_MARCADO.has(e.dataset.t)) e.innerHTML = v
    else e.textContent = v
  }
  for (const e of document.querySelectorAll('[data-ph]')) {
    const v = fila[e.dataset.ph]
    if (typeof v === 'string') e.placeholder = v
  }
  $('desc-inicio').textContent = fila.hoy_desc
  document.documentElement.lang = estado.idioma
}

const prefiereClaro = matchMedia('(prefers-color-scheme: light)')

export function aplicarTema() {
  const tema = estado.ajustes.tema
  const claro = tema === 'claro' || (tema !== 'oscuro' && prefiereClaro.matches)
  document.documentElement.classList.toggle('claro', claro)
}

prefiereClaro.addEventListener('change', () => {
  const tema = estado.ajustes.tema
  if (tema !== 'claro' && tema !== 'oscuro') aplicarTema()
})

export async function comprobarSesion() {
  let dentro = false
  try {
    dentro = Boolean((await invoke('cuenta'))?.hay_sesion)
  } catch {
    console.log('no se pudo comprobar la sesión')
  }
  document.body.classList.toggle('sin-sesion', !dentro)
  $('puerta').hidden = dentro
  return dentro
}

export function seleccionarVista(v) {
  for (const a of document.querySelectorAll('nav a')) a.classList.toggle('on', a.dataset.v === v)
  for (const s of document.querySelectorAll('.vista')) s.classList.toggle('on', s.id === `v-${v}`)
  $('cuerpo').classList.toggle('larga', v === 'historial' || v === 'diccionario')
}

export function vistaActual() {
  return document.querySelector('nav a.on')?.dataset.v ?? 'inicio'
}

// The maker's site comes from the host, asked once: the program's own value, whatever the page build had.
let sitio = null
export function sitioWeb() {
  if (!sitio) {
    sitio = aplicacion().then((a) => {
      if (typeof a?.sitio_web !== 'string' || !a.sitio_web) throw 'sin sitio'
      return a.sitio_web
    })
    sitio.catch(() => {
      sitio = null // asked again next time
    })
  }
  return sitio
}

const direccionSitio = (es, en) => sitioWeb().then((s) => s + (estado.idioma === 'en' ? en : es))

export function abrirSitio(es, en) {
  direccionSitio(es, en)
    .then((ruta) => invoke('abrir_web', { ruta }))
    .catch(() => {})
}

// Through the page's own window opening: the host hands the maker's addresses to the browser.
export function abrirVentanaSitio(es, en) {
  direccionSitio(es, en)
    .then((ruta) => window.open(ruta))
    .catch(() => {})
}

// Copy buttons keep their text here, not in markup, so it is copied exactly as stored.
export const textoACopiar = new WeakMap()

export const ICONO_COPIAR =
  '<svg class="cp-i" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="9" y="9" width="12" height="12" rx="2"/><path d="M5 15H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v1"/></svg>' +
  '<svg class="ok-i" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round"><path d="M5 12.5l4.5 4.5L19 7"/></svg>'

export const MARCA_GOOGLE =
  '<svg width="18" height="18" viewBox="0 0 48 48"><path fill="#EA4335" d="M24 9.5c3.5 0 6.6 1.2 9.1 3.6l6.8-6.8C35.8 2.4 30.3 0 24 0 14.6 0 6.6 5.4 2.6 13.3l7.9 6.1C12.4 13.6 17.7 9.5 24 9.5z"/><path fill="#4285F4" d="M46.1 24.5c0-1.6-.1-3.1-.4-4.5H24v9h12.4c-.5 2.9-2.2 5.3-4.6 6.9l7.4 5.7c4.3-4 6.9-9.9 6.9-17.1z"/><path fill="#FBBC05" d="M10.5 28.6c-.5-1.4-.8-3-.8-4.6s.3-3.2.8-4.6l-7.9-6.1C1 16.6 0 20.2 0 24s.9 7.4 2.6 10.7l7.9-6.1z"/><path fill="#34A853" d="M24 48c6.5 0 11.9-2.1 15.9-5.8l-7.4-5.7c-2.1 1.4-4.8 2.3-8.5 2.3-6.3 0-11.6-4.2-13.5-9.9l-7.9 6.1C6.6 42.6 14.6 48 24 48z"/></svg>'
