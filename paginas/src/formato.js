// Pure rules of the main window: language, numbers, dates, the home figures and relative times.
import { escapar, idiomaDe } from './event.js'
import { textos } from './textos.js'

// The page language: the setting when it is "es" or "en", else the browser's.
export function idiomaPagina(idioma, navegador) {
  return idioma === 'es' || idioma === 'en' ? idioma : idiomaDe(navegador)
}

export function texto(idioma, clave, ...valores) {
  const e = textos[idioma]?.[clave]
  return typeof e === 'function' ? e(...valores) : e
}

// One grouping rule for the whole page: "always", so 1200 reads "1.200" in Spanish as well.
const formatos = new Map()
export function numero(idioma, v) {
  const local = idioma === 'es' ? 'es-ES' : 'en-US'
  if (!formatos.has(local)) formatos.set(local, new Intl.NumberFormat(local, { useGrouping: 'always' }))
  return formatos.get(local).format(Number(v) || 0)
}

export function claveDia(d) {
  const dos = (n) => String(n).padStart(2, '0')
  return `${d.getFullYear()}-${dos(d.getMonth() + 1)}-${dos(d.getDate())}`
}

export function etiquetaHito(idioma, v) {
  return v >= 1000 && v % 1000 === 0 ? `${v / 1000}K` : numero(idioma, v)
}

const EQUIVALENCIAS = [
  [250, (a) => `Equivale a <b>${a} páginas</b> de un libro.`, (a) => `That is <b>${a} pages</b> of a book.`],
  [480, (a) => `Son <b>${a} correos</b> que no tuviste que teclear.`, (a) => `That is <b>${a} emails</b> you did not have to type.`],
  [
    3000,
    (a) => `Has dictado lo que cabe en <b>${a} cómics</b> del Hombre Araña.`,
    (a) => `You have dictated as much as <b>${a} Spider-Man comics</b>.`,
  ],
  [77000, (a) => `Eso es <b>${a} veces</b> el primer libro de Harry Potter.`, (a) => `That is <b>${a} times</b> the first Harry Potter book.`],
  [783000, (a) => `Has dictado <b>${a} biblias</b> enteras.`, (a) => `You have dictated <b>${a} whole Bibles</b>.`],
]

// Markup: only our own fixed sentences with a formatted number in them.
export function fraseCuriosa(idioma, total) {
  const t = Number(total) || 0
  const candidatas = EQUIVALENCIAS.filter(([n]) => Math.floor(t / n) >= 2)
  if (candidatas.length) {
    const [n, es, en] = candidatas[candidatas.length - 1]
    return (idioma === 'es' ? es : en)(numero(idioma, Math.floor(t / n)))
  }
  const p = Math.max(1, Math.round((t / 250) * 100))
  return idioma === 'es' ? `Llevas <b>${p}%</b> de una página de libro.` : `You are <b>${p}%</b> into a book page.`
}

// Milestones: state per milestone ('hecho', 'ahora' or '') for value v.
export function estadosHitos(v, hitos) {
  const actual = v > 0 ? hitos.findIndex((h) => h > v) : -1
  return hitos.map((h, i) => (v > 0 && h <= v ? 'hecho' : i === actual ? 'ahora' : ''))
}

export function lineaFalta(idioma, total, hitos) {
  const h = (hitos ?? []).find((x) => x > total)
  return h === undefined ? '' : texto(idioma, 'faltan', numero(idioma, h - total), etiquetaHito(idioma, h))
}

export const MESES = {
  es: ['Ene', 'Feb', 'Mar', 'Abr', 'May', 'Jun', 'Jul', 'Ago', 'Sep', 'Oct', 'Nov', 'Dic'],
  en: ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'],
}

// The year's calendar: twelve months of { clave, palabras, nivel, hoy } cells.
export function calendario(anio, porDia, hoy) {
  const mapa = new Map((porDia ?? []).map(([d, w]) => [d, Number(w) || 0]))
  const max = Math.max(1, ...mapa.values())
  const claveHoy = claveDia(hoy)
  const meses = []
  for (let m = 0; m < 12; m++) {
    const dias = new Date(anio, m + 1, 0).getDate()
    const celdas = []
    for (let d = 1; d <= dias; d++) {
      const clave = claveDia(new Date(anio, m, d))
      const w = mapa.get(clave) ?? 0
      celdas.push({ clave, palabras: w, nivel: w > 0 ? Math.min(4, Math.ceil((w / max) * 4)) : 0, hoy: clave === claveHoy })
    }
    meses.push(celdas)
  }
  return meses
}

// The last seven local days, oldest first: { clave, letra, palabras }.
export function ultimosSiete(idioma, porDia, hoy) {
  const mapa = new Map((porDia ?? []).map(([d, w]) => [d, Number(w) || 0]))
  const letras = idioma === 'es' ? 'DLMXJVS' : 'SMTWTFS'
  const dias = []
  for (let k = 6; k >= 0; k--) {
    const d = new Date(hoy.getFullYear(), hoy.getMonth(), hoy.getDate() - k)
    const clave = claveDia(d)
    dias.push({ clave, letra: letras[d.getDay()], palabras: mapa.get(clave) ?? 0 })
  }
  return dias
}

export function tonoPrograma(nombre) {
  let h = 0
  for (const c of String(nombre)) h = (h * 31 + c.codePointAt(0)) % 360
  return h
}

export function nombreVisible(programa) {
  return String(programa ?? '').replace(/\.exe$/i, '')
}

export function inicial(nombre) {
  const c = [...String(nombre)][0]
  return c === undefined ? '?' : c.toUpperCase()
}

export function tiempoRelativo(idioma, cuando, ahoraSeg) {
  const m = Math.floor((ahoraSeg - cuando) / 60)
  if (m < 1) return texto(idioma, 'ahora')
  if (m < 60) return texto(idioma, 'hace_min', m)
  const h = Math.floor(m / 60)
  if (h < 24) return texto(idioma, 'hace_h', h)
  const d = Math.floor(h / 24)
  return d === 1 ? texto(idioma, 'ayer') : texto(idioma, 'hace_dias', d)
}

export function nombreDeCorreo(correo) {
  const local = String(correo ?? '').split('@')[0]
  return local === '' ? 'Sibra' : local.replace(/[._-]+/g, ' ')
}

// Scales of the island and its settings preview.
export function escalaPrevia(tamano) {
  const t = { chico: 0.75, mediano: 1, grande: 1.3 }
  return Object.hasOwn(t, String(tamano)) ? t[tamano] : 1
}

export function opacidadDe(valor) {
  return (valor ?? 100) / 100
}

export { escapar }
