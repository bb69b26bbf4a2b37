// Screenshots of every view of the main window (es/en, dark/light), the island in each state and
// size, and both cards. Usage: node pruebas/capturas.mjs [output folder] (default: capturas/).
import { mkdirSync } from 'node:fs'
import { resolve } from 'node:path'
import { Anfitrion, lanzarChromium, servirDist } from './anfitrion.mjs'

const salida = resolve(process.argv[2] ?? 'capturas')
mkdirSync(salida, { recursive: true })

const hoy = new Date()
const dia = (k) => {
  const d = new Date(hoy.getFullYear(), hoy.getMonth(), hoy.getDate() - k)
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
}
const ahora = Math.floor(Date.now() / 1000)
const ICONO =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQEAIAAADAAbR1AAAABGdBTUEAALGPC/xhBQAAACBjSFJNAAB6JgAAgIQAAPoAAACA6AAAdTAAAOpgAAA6mAAAF3CculE8AAAABmJLR0T///////8JWPfcAAAAB3RJTUUH6gwQBwMXQ1PoWwAAAYNJREFUOMtjdHJqbf3yhYFmgIl2RtPJAhb80qwX/sn8brd6+PLeXn4v6ccea5/I7/rSeeftQzeechXhbU9ldwTLHpMXV3L+8NuA6QlrJaYJjLjiQOTWD5NX+VO2HpsS/o5BkuEbwxOcrnjBwMUgk+NplbNS6I06xxmxiQSCiPXsP9nfXVPWHZse/p2A0RAgwfCN4QlEPUQvAQus3r68tZeZQYHhM8NtEgJbkeEzw22rdy9v7UUxE4sFXoKPfda+I8FoZL0Cj33Wvidggfz+L+13XpBngfzdL9V3jhGw4KEnT6kKH3kWPDTjqVVRIWDBtluye4O1yLNg2zXZfcH6BCw4piIu7/ya4RsDCwM3CWY/Y+BikDsmKa7i/J2ABb/1mZ6yVuWYWZWs1GS4z8DLoEbA6K8MLAy8Oc5W+SulfhszPWYtRZZkxF/YsZ75J/u7x/rzyxt7f3sKPfZe+1b+yJfWO48e+vKUqnBvOyN7KNjymIK4ovP730ZMj1nLMU1gHPKlKQCFdJX7Kap4JwAAACV0RVh0ZGF0ZTpjcmVhdGUAMjAyNi0xMi0xNlQwNzowMzoyMyswMDowMF4AA9kAAAAldEVYdGRhdGU6bW9kaWZ5ADIwMjYtMTItMTZUMDc6MDM6MjMrMDA6MDAvXbtlAAAAAElFTkSuQmCC'

function datos(h) {
  h.respuestas.estadisticas = () => ({
    palabras_hoy: 1240,
    palabras_total: 48210,
    dictados_total: 612,
    racha: 9,
    mejor_racha: 23,
    palabras_diccionario: 37,
    por_dia: Array.from({ length: 120 }, (_, k) => [dia(119 - k), (k * 37) % 900]).filter(([, w]) => w > 0),
    por_programa: [
      ['chrome.exe', 'C:\\chrome.exe', 240],
      ['WINWORD.EXE', '', 130],
      ['slack.exe', 'C:\\slack.exe', 71],
      ['un-programa-con-un-nombre-larguisimo-de-verdad.exe', '', 12],
      ['', '', 3],
    ],
    hitos_siempre: [25000, 50000, 100000, 250000, 500000, 1000000],
    avance_siempre: 0.18,
  })
  h.respuestas.icono_programa = ({ ruta }) => (ruta.includes('chrome') ? ICONO : null)
  h.respuestas.historial_buscar = () => [
    { id: 3, texto: 'Oye, <b>mañana</b> no llego a la reunión de las diez, ¿la movemos?', palabras: 11, cuando: ahora - 30, programa: 'slack.exe', titulo: '' },
    { id: 2, texto: 'Un texto largo '.repeat(30), palabras: 90, cuando: ahora - 3700, programa: 'chrome.exe', titulo: '' },
    { id: 1, texto: 'Ayer dicté esto.', palabras: 3, cuando: ahora - 90000, programa: 'chrome.exe', titulo: '' },
  ]
  h.respuestas.diccionario_listar = () => ['Sibra', 'Kubernetes', 'Zaragoza', 'palabra-muy-larga-para-ver-si-se-corta-bien', 'García']
}

const navegador = await lanzarChromium()
const { url, cerrar } = await servirDist()
try {
  for (const idioma of ['es', 'en']) {
    for (const esquema of ['dark', 'light']) {
      const h = new Anfitrion(navegador, url)
      datos(h)
      const p = await h.abrir('main', 'index.html', { idioma: idioma === 'es' ? 'es-ES' : 'en-US', esquema, reducido: true })
      await p.waitForTimeout(300)
      for (const v of ['inicio', 'historial', 'diccionario', 'cuenta', 'ajustes']) {
        await p.click(`nav a[data-v="${v}"]`)
        await p.waitForTimeout(250)
        await p.screenshot({ path: `${salida}/main-${v}-${idioma}-${esquema}.png` })
        if (v === 'inicio' || v === 'ajustes') {
          await p.screenshot({ path: `${salida}/main-${v}-${idioma}-${esquema}-entera.png`, fullPage: false, clip: undefined })
          await p.evaluate(() => document.getElementById('cuerpo').scrollTo(0, 10000))
          await p.waitForTimeout(100)
          await p.screenshot({ path: `${salida}/main-${v}-${idioma}-${esquema}-abajo.png` })
          await p.evaluate(() => document.getElementById('cuerpo').scrollTo(0, 0))
        }
      }
      // The smallest window the program allows.
      await p.setViewportSize({ width: 760, height: 540 })
      for (const v of ['inicio', 'ajustes', 'historial']) {
        await p.click(`nav a[data-v="${v}"]`)
        await p.waitForTimeout(250)
        await p.screenshot({ path: `${salida}/main-${v}-${idioma}-${esquema}-minima.png` })
      }
      await h.cerrar()
      // Signed out: the gate, both cards, and an error.
      const f = new Anfitrion(navegador, url)
      f.respuestas.cuenta = () => ({ correo: '', hay_sesion: false, sin_red: false })
      f.respuestas.entrar = () => {
        throw new Error('no se pudo entrar\ncomprueba el correo y la contraseña')
      }
      const q = await f.abrir('main', 'index.html', { idioma: idioma === 'es' ? 'es-ES' : 'en-US', esquema, reducido: true })
      await q.waitForTimeout(200)
      await q.screenshot({ path: `${salida}/puerta-entrar-${idioma}-${esquema}.png` })
      await q.fill('#pe-correo', 'ana@example.com')
      await q.fill('#pe-clave', 'secreta123')
      await q.click('#pe-boton')
      await q.waitForSelector('#pe-error:not(:empty)')
      await q.screenshot({ path: `${salida}/puerta-error-${idioma}-${esquema}.png` })
      await q.click('#pe-a-crear')
      await q.screenshot({ path: `${salida}/puerta-crear-${idioma}-${esquema}.png` })
      await f.cerrar()
    }
  }

  const fondo = `document.documentElement.style.background = 'repeating-conic-gradient(#bbb 0 25%, #eee 0 50%) 0 0 / 16px 16px'`
  for (const idioma of ['es', 'en']) {
    for (const tamano of ['chico', 'mediano', 'grande']) {
      const h = new Anfitrion(navegador, url)
      h.respuestas.ajustes_leer = () => ({ tamano_isla: tamano, opacidad_isla: 100 })
      // The window's own size (motor/ventanas.cpp), so that clipping shows.
      const p = await h.abrir('isla', 'isla.html', { idioma: idioma === 'es' ? 'es-ES' : 'en-GB', tamano: { width: 360, height: 120 }, escala: 2 })
      await p.evaluate(fondo)
      const estados = [
        ['reposo', ''],
        ['escuchando', 'sosteniendo'],
        ['escuchando', 'manoslibres'],
        ['pensando', ''],
        ['listo', ''],
        ['saludando', ''],
        ['saludando', 'manoslibres'],
        ['guardando', ''],
        ['tope', ''],
      ]
      for (const [estado, modo] of estados) {
        await h.evento('sibra://estado', { estado, modo })
        await p.waitForTimeout(estado === 'guardando' ? 500 : 800)
        await p.screenshot({ path: `${salida}/isla-${tamano}-${estado}${modo ? '-' + modo : ''}-${idioma}.png` })
      }
      await h.cerrar()
    }
  }

  for (const idioma of ['es', 'en']) {
    const h = new Anfitrion(navegador, url)
    const c = await h.abrir('correccion', 'correccion.html', { idioma: idioma === 'es' ? 'es-ES' : 'en-US', tamano: { width: 400, height: 110 }, escala: 2 })
    await c.evaluate(fondo)
    await h.evento('sibra://correccion-palabra', { palabra: 'Kubernetes' })
    await c.waitForTimeout(1200)
    await c.screenshot({ path: `${salida}/correccion-${idioma}.png` })
    await h.evento('sibra://correccion-palabra', { palabra: 'otorrinolaringología<b>' })
    await c.click('#si')
    await c.waitForTimeout(400)
    await c.screenshot({ path: `${salida}/correccion-guardando-${idioma}.png` })
    const r = await h.abrir('rescate', 'rescate.html', { idioma: idioma === 'es' ? 'es-ES' : 'en-US', tamano: { width: 360, height: 240 }, escala: 2 })
    await r.evaluate(fondo)
    await h.evento('sibra://rescate-texto', { texto: 'Esto es lo que dictaste y no se pudo pegar, así que aquí lo tienes para copiarlo. '.repeat(4) })
    await r.waitForTimeout(1200)
    await r.screenshot({ path: `${salida}/rescate-${idioma}.png` })
    await r.click('#expandir')
    await r.click('#copiar')
    await r.waitForTimeout(400)
    await r.screenshot({ path: `${salida}/rescate-abierta-${idioma}.png` })
    await h.cerrar()
  }
} finally {
  await navegador.close()
  cerrar()
}
console.log(`capturas en ${salida}`)
