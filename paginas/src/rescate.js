// Rescue card: offers a dictated text that could not be pasted.
import { RelojAro, emit, listen } from './event.js'

const caja = document.getElementById('caja')
const texto = document.getElementById('texto')
const copiar = document.getElementById('copiar')

let cerrada = true
let espera = 0
const reloj = new RelojAro(document.getElementById('aro-avance'), () => cerrar())

function cerrar() {
  if (cerrada) return
  cerrada = true
  reloj.parar()
  caja.classList.add('fuera')
  clearTimeout(espera)
  espera = setTimeout(() => emit('sibra://rescate', { accion: 'cerrar' }), 220)
}

listen('sibra://rescate-texto', ({ payload }) => {
  clearTimeout(espera)
  reloj.parar()
  texto.textContent = typeof payload?.texto === 'string' ? payload.texto : ''
  texto.scrollTop = 0
  cerrada = false
  caja.classList.remove('fuera', 'abierta')
  copiar.classList.remove('listo')
  reloj.reiniciar()
})

document.getElementById('aro').addEventListener('click', cerrar)
copiar.addEventListener('click', () => {
  if (cerrada) return
  emit('sibra://rescate', { accion: 'copiar' })
  copiar.classList.add('listo')
  reloj.pausar(true)
})
document.getElementById('expandir').addEventListener('click', () => {
  if (cerrada) return
  const abierta = caja.classList.toggle('abierta')
  if (abierta) reloj.pausar(true)
  else reloj.reiniciar()
})
caja.addEventListener('pointerenter', () => reloj.pausar(true))
caja.addEventListener('pointerleave', () => {
  if (!caja.classList.contains('abierta')) reloj.pausar(false)
})
document.documentElement.dataset.listo = '1'
