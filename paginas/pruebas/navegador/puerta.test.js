// The sign-in gate in the built main page, against the test host.
import { describe, expect, test } from 'vitest'
import { Fallo, esperar, pendiente } from '../anfitrion.mjs'
import { conNavegador } from './navegador_comun.mjs'

const nuevoAnfitrion = conNavegador()
let h

function fuera() {
  h = nuevoAnfitrion()
  let dentro = false
  h.respuestas.cuenta = () => ({ correo: dentro ? 'ana.garcia@example.com' : '', hay_sesion: dentro, sin_red: false })
  return { entra: () => (dentro = true) }
}

describe('sin sesión', () => {
  test('la puerta cubre la página, la barra lateral no responde y no se carga nada', async () => {
    fuera()
    const p = await h.abrir('main', 'index.html')
    expect(await p.isVisible('#puerta')).toBe(true)
    expect(await p.isVisible('#p-entrar')).toBe(true)
    expect(await p.isVisible('#p-crear')).toBe(false)
    expect(await p.evaluate(() => document.body.classList.contains('sin-sesion'))).toBe(true)
    await p.evaluate(() => document.querySelector('nav a[data-v="historial"]').click())
    expect(await p.evaluate(() => document.getElementById('v-historial').classList.contains('on'))).toBe(false)
    expect(h.comandos().map((c) => c.comando)).toEqual(['ajustes_leer', 'cuenta'])
    // The title bar still works over the gate.
    await p.click('#v-min')
    await esperar(() => h.registro.some((r) => r.tipo === 'ventana' && r.operacion === 'minimizar'))
  })

  test('contraseña mala: el mensaje del programa con sus saltos de línea, los campos intactos', async () => {
    fuera()
    const p = await h.abrir('main', 'index.html')
    const respuesta = pendiente()
    h.respuestas.entrar = () => respuesta.promesa
    await p.fill('#pe-correo', 'ana@example.com')
    await p.fill('#pe-clave', 'mala')
    await p.click('#pe-boton')
    await esperar(() => h.comandos('entrar').length === 1)
    expect(await p.textContent('#pe-boton .b-t')).toBe('Entrando…')
    expect(await p.isDisabled('#pe-boton')).toBe(true)
    respuesta.resolver(new Fallo('no se pudo entrar\nrevisa el correo y la contraseña'))
    await p.waitForSelector('#pe-error:not(:empty)')
    expect(await p.innerText('#pe-error')).toBe('no se pudo entrar\nrevisa el correo y la contraseña')
    expect(await p.inputValue('#pe-correo')).toBe('ana@example.com')
    expect(await p.inputValue('#pe-clave')).toBe('mala')
    expect(await p.isEnabled('#pe-boton')).toBe(true)
    expect(await p.textContent('#pe-boton .b-t')).toBe('Entrar')
    expect(h.comandos('entrar')[0].args).toEqual({ correo: 'ana@example.com', contrasena: 'mala' })
    expect(await p.isVisible('#puerta')).toBe(true)
  })

  test('entrar con correo: comprobación, pie de la cuenta e inicio, en ese orden', async () => {
    const s = fuera()
    const p = await h.abrir('main', 'index.html')
    h.respuestas.entrar = () => (s.entra(), null)
    await p.fill('#pe-correo', 'ana.garcia@example.com')
    await p.fill('#pe-clave', 'buena1234')
    await p.press('#pe-clave', 'Enter')
    await p.waitForSelector('#puerta', { state: 'hidden' })
    await esperar(() => h.comandos('estadisticas').length === 1)
    expect(h.comandos().map((c) => c.comando).slice(2)).toEqual(['entrar', 'cuenta', 'cuenta', 'estadisticas'])
    expect(await p.textContent('#pie-nombre')).toBe('ana garcia')
    expect(await p.textContent('#avatar')).toBe('A')
    expect(await p.evaluate(() => document.body.classList.contains('sin-sesion'))).toBe(false)
  })

  test('un formulario sin rellenar no llama a nada', async () => {
    fuera()
    const p = await h.abrir('main', 'index.html')
    await p.click('#pe-boton')
    await p.click('#pe-a-crear')
    await p.fill('#pc-nombre', 'Ana')
    await p.fill('#pc-correo', 'ana@example.com')
    await p.fill('#pc-clave', 'corta')
    await p.click('#pc-boton')
    expect(h.comandos().map((c) => c.comando)).toEqual(['ajustes_leer', 'cuenta'])
  })

  test('cuenta que espera confirmación: aviso verde y la puerta se queda', async () => {
    fuera()
    const p = await h.abrir('main', 'index.html')
    h.respuestas.crear_cuenta = () => false
    await p.click('#pe-a-crear')
    expect(await p.isVisible('#p-entrar')).toBe(false)
    await p.fill('#pc-nombre', 'Ana')
    await p.fill('#pc-correo', 'ana@example.com')
    await p.fill('#pc-clave', 'larga12345')
    await p.click('#pc-boton')
    await p.waitForSelector('#pc-aviso:not(:empty)')
    expect(await p.textContent('#pc-aviso')).toBe('Cuenta creada. Revisa tu correo, confírmala, y entra aquí.')
    expect(await p.evaluate(() => getComputedStyle(document.getElementById('pc-aviso')).color)).toBe('rgb(127, 224, 172)')
    expect(h.comandos('crear_cuenta')[0].args).toEqual({ nombre: 'Ana', correo: 'ana@example.com', contrasena: 'larga12345' })
    expect(await p.isVisible('#puerta')).toBe(true)
    expect(await p.textContent('#pc-boton .b-t')).toBe('Crear cuenta')
    // Fields and messages stay when switching cards.
    await p.click('#pc-a-entrar')
    await p.click('#pe-a-crear')
    expect(await p.inputValue('#pc-nombre')).toBe('Ana')
    expect(await p.textContent('#pc-aviso')).not.toBe('')
  })

  test('Google: el botón espera deshabilitado, un segundo clic no hace nada, el fallo va a su tarjeta', async () => {
    fuera()
    const p = await h.abrir('main', 'index.html', { idioma: 'en-US' })
    const respuesta = pendiente()
    h.respuestas.entrar_google = () => respuesta.promesa
    await p.click('#pe-a-crear')
    await p.click('#pc-google')
    await esperar(() => h.comandos('entrar_google').length === 1)
    expect(await p.textContent('#pc-google .g-t')).toBe('Finish in your browser…')
    await p.click('#pc-google', { force: true })
    respuesta.resolver(new Fallo('el navegador no respondió a tiempo'))
    await p.waitForSelector('#pc-error:not(:empty)')
    expect(await p.textContent('#pc-error')).toBe('el navegador no respondió a tiempo')
    expect(await p.textContent('#pe-error')).toBe('')
    expect(await p.isEnabled('#pc-google')).toBe(true)
    expect(await p.textContent('#pc-google .g-t')).toBe('Continue with Google')
    expect(h.comandos('entrar_google')).toHaveLength(1)
  })

  test('¿Olvidaste tu contraseña? abre la página del sitio que da el programa, en el idioma de la página', async () => {
    fuera()
    h.aplicacion.sitio_web = 'http://127.0.0.1:4321/'
    const p = await h.abrir('main', 'index.html', { idioma: 'en-GB' })
    await p.click('#pe-olvidaste')
    await esperar(() => h.comandos('abrir_web').length === 1)
    expect(h.comandos('abrir_web')[0].args.ruta).toBe('http://127.0.0.1:4321/en/cuenta/recuperar/')
  })
})

describe('el fondo vivo', () => {
  // Counts the page's animation frames from now on.
  const contarCuadros = (p) =>
    p.evaluate(() => {
      window.__cuadros = 0
      const original = window.requestAnimationFrame.bind(window)
      window.requestAnimationFrame = (f) => original((t) => (window.__cuadros++, f(t)))
    })
  const cuadros = (p) => p.evaluate(() => window.__cuadros)
  const pixeles = (p) => p.evaluate(() => document.querySelector('#vivo-fondo canvas').toDataURL())

  test('se mueve unas veces por segundo mientras la puerta se ve, y para del todo al entrar', async () => {
    const s = fuera()
    const p = await h.abrir('main', 'index.html', { reducido: false })
    h.respuestas.entrar = () => (s.entra(), null)
    await contarCuadros(p)
    const antes = await pixeles(p)
    await p.waitForTimeout(1600)
    const n = await cuadros(p)
    expect(n).toBeGreaterThanOrEqual(2)
    expect(n).toBeLessThanOrEqual(6)
    expect(await pixeles(p)).not.toBe(antes)
    await p.fill('#pe-correo', 'ana@example.com')
    await p.fill('#pe-clave', 'buena1234')
    await p.press('#pe-clave', 'Enter')
    await p.waitForSelector('#puerta', { state: 'hidden' })
    // The home view asks for one frame of its own once its figures arrive; count after that.
    await p.waitForSelector('#e-apps > *', { state: 'attached' })
    await contarCuadros(p)
    await p.waitForTimeout(1200)
    expect(await cuadros(p)).toBe(0)
    // What the gate covers is not painted under it.
    expect(await p.evaluate(() => getComputedStyle(document.getElementById('cuerpo')).visibility)).toBe('visible')
  })

  test('con movimiento reducido queda quieto, pero sigue al puntero y vuelve a parar', async () => {
    fuera()
    const p = await h.abrir('main', 'index.html')
    expect(await p.evaluate(() => getComputedStyle(document.getElementById('cuerpo')).visibility)).toBe('hidden')
    await contarCuadros(p)
    await p.waitForTimeout(700)
    expect(await cuadros(p)).toBe(0)
    const antes = await pixeles(p)
    await p.mouse.move(100, 120)
    await p.mouse.move(900, 650, { steps: 4 })
    await esperar(async () => (await pixeles(p)) !== antes, 3000, 'el paralaje')
    // The smoothed point catches up with the pointer, and then nothing runs.
    await esperar(async () => {
      const n = await cuadros(p)
      await p.waitForTimeout(700)
      return (await cuadros(p)) === n
    }, 20000, 'el fondo quieto')
  })
})
