// History, dictionary and account views, and the account footer of the sidebar.
import { invoke } from './event.js'
import { inicial, nombreDeCorreo, tiempoRelativo } from './formato.js'
import { cargarInicio } from './inicio.js'
import { $, ICONO_COPIAR, MARCA_GOOGLE, abrirSitio, abrirVentanaSitio, comprobarSesion, el, estado, t, textoACopiar } from './pagina.js'

export const ESPERA_BUSQUEDA_MS = 180
let ultimaBusqueda = 0
let esperaBusqueda = 0

export async function cargarHistorial() {
  const valor = $('q-historial').value
  const numero = ++ultimaBusqueda
  let filas
  try {
    filas = await invoke('historial_buscar', { texto: valor, limite: 300 })
  } catch {
    return
  }
  // A reply to a query that has since been replaced is dropped.
  if (numero !== ultimaBusqueda || !Array.isArray(filas)) return
  const lista = $('lista-historial')
  if (!filas.length) {
    lista.replaceChildren(el('div', 'vacio', t(valor ? 'sin_resultados' : 'sin_dictados')))
    return
  }
  const ahora = Date.now() / 1000
  lista.replaceChildren(
    ...filas.map((f) => {
      const item = el('div', 'dic')
      const cuerpo = el('div', 'dic-t')
      cuerpo.append(el('div', '', String(f.texto ?? '')), el('div', 'dic-h', tiempoRelativo(estado.idioma, f.cuando, ahora)))
      const boton = el('button', 'mini')
      boton.type = 'button'
      boton.title = t('copiar')
      boton.innerHTML = ICONO_COPIAR
      textoACopiar.set(boton, String(f.texto ?? ''))
      item.append(cuerpo, boton)
      return item
    }),
  )
}

export function alEscribirBusqueda() {
  clearTimeout(esperaBusqueda)
  esperaBusqueda = setTimeout(cargarHistorial, ESPERA_BUSQUEDA_MS)
}

export function copiarAlPulsar(e) {
  let nodo = e.target
  while (nodo && nodo !== document && !textoACopiar.has(nodo)) nodo = nodo.parentNode
  if (!nodo || !textoACopiar.has(nodo)) return
  const boton = nodo
  navigator.clipboard.writeText(textoACopiar.get(boton)).then(
    () => {
      boton.classList.add('listo')
      setTimeout(() => boton.classList.remove('listo'), 1200)
    },
    () => {},
  )
}

export async function cargarDiccionario() {
  let palabras
  try {
    palabras = await invoke('diccionario_listar')
  } catch {
    return
  }
  if (!Array.isArray(palabras)) return
  const lista = $('lista-palabras')
  if (!palabras.length) {
    lista.replaceChildren(el('div', 'vacio', t('sin_palabras')))
    return
  }
  lista.replaceChildren(
    ...palabras.map((p) => {
      const chip = el('span', 'pal')
      chip.append(el('span', '', String(p)))
      const x = el('button', '', '✕')
      x.type = 'button'
      x.title = t('borrar')
      x.addEventListener('click', async () => {
        try {
          await invoke('diccionario_borrar', { palabra: String(p) })
        } catch {
          return
        }
        cargarDiccionario()
      })
      chip.append(x)
      return chip
    }),
  )
}

export async function alTeclaPalabra(e) {
  if (e.key !== 'Enter') return
  const entrada = $('q-palabra')
  const palabra = entrada.value.trim()
  if (!palabra) return
  try {
    await invoke('diccionario_anadir', { palabra })
  } catch {
    return
  }
  entrada.value = ''
  cargarDiccionario()
}

export async function llenarPie() {
  let c
  try {
    c = await invoke('cuenta')
  } catch {
    return
  }
  const pie = $('cuenta-pie')
  if (!c?.hay_sesion) {
    pie.hidden = true
    return
  }
  pie.hidden = false
  const nombre = nombreDeCorreo(c.correo)
  $('avatar').textContent = inicial(nombre)
  $('pie-nombre').textContent = nombre
  $('pie-correo').textContent = c.correo ? String(c.correo) : c.sin_red ? t('sin_red') : ''
}

function fila(titulo, descripcion, control, sinRaya) {
  const f = el('div', sinRaya ? 'aj sin-raya' : 'aj')
  const info = el('div', 'aj-info')
  info.append(el('div', 'aj-t', titulo))
  if (descripcion) info.append(el('div', 'aj-d', descripcion))
  f.append(info)
  if (control) f.append(control)
  return f
}

async function trasEntrar() {
  await comprobarSesion()
  await llenarPie()
  await cargarCuenta()
  await cargarInicio()
}

function formularioFuera() {
  const caja = el('div')
  caja.append(el('p', 'nota', t('sin_sesion')))
  const google = el('button', 'boton-google')
  google.type = 'button'
  google.id = 'b-google'
  google.innerHTML = MARCA_GOOGLE
  const etiqueta = el('span', '', t('con_google'))
  google.append(etiqueta)
  const error = el('div', 'error-l')
  error.id = 'e-error'
  google.addEventListener('click', async () => {
    google.disabled = true
    etiqueta.textContent = t('esperando_google')
    error.textContent = ''
    try {
      await invoke('entrar_google')
    } catch (m) {
      error.textContent = m
      google.disabled = false
      etiqueta.textContent = t('con_google')
      return
    }
    await trasEntrar()
  })
  const form = el('form', 'f-cuenta')
  form.id = 'f-entrar'
  const correo = el('input')
  Object.assign(correo, { id: 'e-correo', type: 'email', autocomplete: 'username', required: true })
  const clave = el('input')
  Object.assign(clave, { id: 'e-clave', type: 'password', autocomplete: 'current-password', required: true })
  const lc = el('label', '', t('correo'))
  lc.htmlFor = 'e-correo'
  const lk = el('label', '', t('contrasena'))
  lk.htmlFor = 'e-clave'
  const entrar = el('button', 'boton-v', t('entrar'))
  entrar.id = 'b-entrar'
  entrar.type = 'submit'
  const pie = el('p', 'nota', `${t('sin_clave')} `)
  const irClave = el('a', 'enlace', t('ponte_clave'))
  irClave.id = 'ir-clave'
  irClave.addEventListener('click', () => abrirVentanaSitio('cuenta/recuperar/', 'en/cuenta/recuperar/'))
  pie.append(irClave)
  form.append(lc, correo, lk, clave, entrar, error)
  form.addEventListener('submit', async (e) => {
    e.preventDefault()
    entrar.disabled = true
    entrar.textContent = t('entrando')
    error.textContent = ''
    try {
      await invoke('entrar', { correo: correo.value, contrasena: clave.value })
    } catch (m) {
      error.textContent = m
      entrar.disabled = false
      entrar.textContent = t('entrar')
      return
    }
    entrar.disabled = false
    entrar.textContent = t('entrar')
    await trasEntrar()
  })
  caja.append(google, el('div', 'separa', t('o_bien')), form, pie)
  return caja
}

export async function cargarCuenta() {
  let c
  try {
    c = await invoke('cuenta')
  } catch {
    return
  }
  const cuerpo = $('cuenta-cuerpo')
  if (!c?.hay_sesion) {
    cuerpo.replaceChildren(formularioFuera())
    return
  }
  const correo = el('div', 'correo-b', c.correo ? String(c.correo) : t('sin_red'))
  const ver = el('button', 'enlace', t('ver'))
  ver.id = 'ir-privacidad'
  ver.type = 'button'
  ver.addEventListener('click', () => abrirSitio('privacidad/', 'en/privacy/'))
  const salir = el('button', 'boton-rojo', t('cerrar_sesion'))
  salir.id = 'salir'
  salir.type = 'button'
  salir.addEventListener('click', async () => {
    await invoke('cerrar_sesion').catch(() => {})
    await comprobarSesion()
    await llenarPie()
    await cargarCuenta()
  })
  const primera = el('div', 'aj')
  primera.append(correo)
  cuerpo.replaceChildren(
    primera,
    fila(t('privacidad'), t('privacidad_desc'), ver),
    fila(t('cerrar_sesion'), t('cerrar_desc'), salir, true),
  )
}
