// What every browser test file shares: one browser and one page server for the file, and after each test
// no page error and the host closed. Returns the maker of the test's host.
import { afterAll, afterEach, beforeAll, expect } from 'vitest'
import { Anfitrion, lanzarChromium, servirDist } from '../anfitrion.mjs'

export function conNavegador() {
  let navegador, servidor, actual
  beforeAll(async () => {
    navegador = await lanzarChromium()
    servidor = await servirDist()
  })
  afterAll(async () => {
    await navegador?.close()
    servidor?.cerrar()
  })
  afterEach(async () => {
    expect(actual.registro.filter((r) => r.tipo === 'error-pagina')).toEqual([])
    await actual.cerrar()
  })
  return () => (actual = new Anfitrion(navegador, servidor.url))
}
