// Home view: the statistics cards.
import { invoke } from './event.js'
import {
  MESES,
  calendario,
  estadosHitos,
  etiquetaHito,
  fraseCuriosa,
  inicial,
  lineaFalta,
  nombreVisible,
  numero,
  tonoPrograma,
  ultimosSiete,
} from './formato.js'
import { $, el, estado, t } from './pagina.js'

const n = (v) => numero(estado.idioma, v)

function camino(elemento, v, hitos, avance) {
  if (!Array.isArray(hitos) || hitos.length < 2) {
    elemento.hidden = true
    return
  }
  elemento.hidden = false
  const fila = elemento.querySelector('.hitos')
  fila.replaceChildren()
  const estados = estadosHitos(v, hitos)
  hitos.forEach((h, i) => {
    const hito = el('div', `hito ${estados[i]}`.trim())
    hito.append(el('div', 'punto'), el('div', 'hito-t', etiquetaHito(estado.idioma, h)))
    fila.append(hito)
  })
  const lleno = elemento.querySelector('.riel-lleno')
  requestAnimationFrame(() => {
    lleno.style.width = `${(Number(avance) || 0) * 100}%`
  })
}

function pintarCalendario(porDia) {
  const hoy = new Date()
  $('e-anio').textContent = String(hoy.getFullYear())
  const cal = $('e-calen')
  cal.replaceChildren()
  calendario(hoy.getFullYear(), porDia, hoy).forEach((dias, m) => {
    const mes = el('div', 'mes')
    const rejilla = el('div', 'mes-dias')
    for (const d of dias) {
      const c = el('div', 'dia')
      if (d.nivel) {
        c.dataset.n = String(d.nivel)
        c.title = `${d.clave} · ${n(d.palabras)} ${t('palabras')}`
      }
      if (d.hoy) c.classList.add('es-hoy')
      rejilla.append(c)
    }
    for (let i = dias.length; i < 35; i++) rejilla.append(el('div', 'dia relleno'))
    mes.append(rejilla, el('div', 'mes-t', MESES[estado.idioma][m]))
    cal.append(mes)
  })
}

function barra(fraccion) {
  const b = el('div', 'barra-b')
  const i = el('i')
  i.style.width = `${Math.max(0, Math.min(1, fraccion)) * 100}%`
  b.append(i)
  return b
}

async function pintarProgramas(porPrograma) {
  const lista = $('e-apps')
  lista.replaceChildren()
  const filas = Array.isArray(porPrograma) ? porPrograma : []
  if (!filas.length) {
    lista.append(el('div', 'vacio', t('sin_apps')))
    return
  }
  const max = Math.max(1, ...filas.map((f) => Number(f[2]) || 0))
  const iconos = filas.map(([programa, ruta, cuenta]) => {
    const fila = el('div', 'app')
    const nombre = nombreVisible(programa)
    const ico = el('div', 'app-ico', inicial(nombre))
    ico.style.background = `hsl(${tonoPrograma(programa ?? '')}, 55%, 45%)`
    const texto = el('div', 'app-n', nombre)
    texto.title = nombre
    fila.append(ico, texto, barra((Number(cuenta) || 0) / max), el('div', 'app-c', String(cuenta)))
    lista.append(fila)
    const pedido = ruta ? invoke('icono_programa', { ruta }).catch(() => null) : Promise.resolve(null)
    return pedido.then((url) => [ico, url])
  })
  for (const [ico, url] of await Promise.all(iconos)) {
    if (typeof url !== 'string' || !url.startsWith('data:image/')) continue
    const img = el('img')
    img.alt = ''
    img.src = url
    ico.replaceChildren(img)
    ico.style.background = 'none'
  }
}

function pintarSemana(porDia) {
  const lista = $('e-semana')
  lista.replaceChildren()
  const dias = ultimosSiete(estado.idioma, porDia, new Date())
  const max = Math.max(1, ...dias.map((d) => d.palabras))
  for (const d of dias) {
    const fila = el('div', 'dia-s')
    fila.title = d.clave
    fila.append(el('span', 'letra', d.letra), barra(d.palabras / max), el('span', 'dia-c', n(d.palabras)))
    lista.append(fila)
  }
}

export async function cargarInicio() {
  let e
  try {
    e = await invoke('estadisticas')
  } catch {
    return
  }
  if (!e || typeof e !== 'object') return
  $('e-hoy').textContent = n(e.palabras_hoy)
  $('e-total').textContent = n(e.palabras_total)
  $('e-dictados').textContent = `${n(e.dictados_total)} ${t('dictados')}`
  $('e-racha').textContent = n(e.racha)
  $('e-mejor').textContent = e.mejor_racha > 0 ? t('mejor_racha', e.mejor_racha) : ''
  $('e-dicc').textContent = n(e.palabras_diccionario)
  $('e-curioso').innerHTML = fraseCuriosa(estado.idioma, e.palabras_total)
  const total = Number(e.palabras_total) || 0
  camino($('camino-siempre'), total, e.hitos_siempre, e.avance_siempre)
  $('e-falta').textContent = lineaFalta(estado.idioma, total, e.hitos_siempre)
  pintarCalendario(e.por_dia)
  pintarSemana(e.por_dia)
  await pintarProgramas(e.por_programa)
}
