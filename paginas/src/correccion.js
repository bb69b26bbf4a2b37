// Correction card: offers to save a word the user just corrected by hand.
import { RelojAro, emit, idiomaNavegador, listen } from './event.js'

const caja = document.getElementById('caja')
const pregunta = document.getElementById('pregunta')
const si = document.getElementById('si')
const idioma = idiomaNavegador()

let palabra = ''
let respondida = true
let espera = 0
const reloj = new RelojAro(document.getElementById('aro-avance'), () => responder('descartar'))

function ponerPregunta(p) {
  const negrita = document.createElement('b')
  negrita.textContent = p
  const [antes, despues] = idioma === 'es' ? ['¿Guardar ', ' en tu diccionario?'] : ['Save ', ' to your dictionary?']
  pregunta.replaceChildren(antes, negrita, despues)
}

// One answer per showing; it carries the word shown when it was chosen.
function responder(accion) {
  if (respondida) return
  respondida = true
  reloj.parar()
  caja.classList.add('fuera')
  const elegida = palabra
  clearTimeout(espera)
  espera = setTimeout(() => emit('sibra://correccion', { accion, palabra: elegida }), 220)
}

listen('sibra://correccion-palabra', ({ payload }) => {
  clearTimeout(espera)
  palabra = typeof payload?.palabra === 'string' ? payload.palabra : ''
  respondida = false
  ponerPregunta(palabra)
  caja.classList.remove('fuera')
  si.classList.remove('listo')
  reloj.reiniciar()
})

document.getElementById('aro').addEventListener('click', () => responder('descartar'))
document.getElementById('no').addEventListener('click', () => responder('descartar'))
si.addEventListener('click', () => {
  if (respondida || si.classList.contains('listo')) return
  si.classList.add('listo')
  reloj.pausar(true)
  reloj.parar()
  const mostrada = palabra
  clearTimeout(espera)
  espera = setTimeout(() => {
    if (palabra === mostrada) responder('guardar')
  }, 620)
})
caja.addEventListener('pointerenter', () => reloj.pausar(true))
caja.addEventListener('pointerleave', () => {
  if (!si.classList.contains('listo')) reloj.pausar(false)
})
document.documentElement.dataset.listo = '1'
