// The host embeds a fixed table of eleven files: the build must produce exactly those.
import { readFileSync, readdirSync } from 'node:fs'
import { join, relative } from 'node:path'
import { expect, test } from 'vitest'
import { DIST } from './anfitrion.mjs'

function archivos(carpeta) {
  return readdirSync(carpeta, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? archivos(join(carpeta, e.name)) : [`/${relative(DIST, join(carpeta, e.name))}`],
  )
}

test('la construcción deja exactamente las once entradas', () => {
  const todos = archivos(DIST).sort()
  expect(todos).toHaveLength(11)
  const fijos = ['/correccion.html', '/fonts/jetbrains_mono_regular.ttf', '/fonts/space_grotesk_bold.ttf', '/index.html', '/isla.html', '/rescate.html']
  expect(todos.filter((r) => fijos.includes(r))).toEqual(fijos)
  const guiones = todos.filter((r) => !fijos.includes(r))
  expect(guiones.map((r) => r.replace(/-[A-Za-z0-9_-]{8}\.js$/, ''))).toEqual(
    ['/assets/correccion', '/assets/event', '/assets/isla', '/assets/main', '/assets/rescate'],
  )

  const guion = (base) => guiones.find((r) => r.startsWith(`/assets/${base}-`))
  for (const [pagina, base] of [['index', 'main'], ['isla', 'isla'], ['correccion', 'correccion'], ['rescate', 'rescate']]) {
    const html = readFileSync(join(DIST, `${pagina}.html`), 'utf8')
    expect(html).toContain(`<script type="module" crossorigin src="${guion(base)}"></script>`)
    expect(html).toContain(`<link rel="modulepreload" crossorigin href="${guion('event')}">`)
    expect(html).not.toMatch(/rel="stylesheet"/)
    const referidos = [...html.matchAll(/(?:src|href|url\()="?(\/[^")\s]+)/g)].map((m) => m[1])
    for (const r of referidos) expect(todos).toContain(r)
  }
})

test('el guion compartido ofrece todas sus operaciones, también las que ninguna página usa', () => {
  const guion = archivos(join(DIST, 'assets')).find((r) => r.startsWith('/assets/event-'))
  const texto = readFileSync(join(DIST, guion), 'utf8')
  const exportados = /export\s*\{([^}]*)\}/.exec(texto)[1].split(',').map((e) => e.trim().split(/\s+as\s+/).pop())
  for (const f of ['invoke', 'emit', 'emitTo', 'listen', 'once', 'ventana', 'hayVentana', 'escapar']) expect(exportados).toContain(f)
})

// A Windows-platform (3) entry of the font's name table, as UTF-16BE text.
function nombreDeFuente(datos, id) {
  for (let i = 0; i < datos.readUInt16BE(4); i++) {
    const registro = 12 + 16 * i
    if (datos.toString('latin1', registro, registro + 4) !== 'name') continue
    const tabla = datos.readUInt32BE(registro + 8)
    const textos = tabla + datos.readUInt16BE(tabla + 4)
    for (let j = 0; j < datos.readUInt16BE(tabla + 2); j++) {
      const [plataforma, , , nombre, largo, desde] = [0, 2, 4, 6, 8, 10].map((k) => datos.readUInt16BE(tabla + 6 + 12 * j + k))
      if (plataforma === 3 && nombre === id) return Buffer.from(datos.subarray(textos + desde, textos + desde + largo)).swap16().toString('utf16le')
    }
  }
  return null
}

// The monospaced font stays at 2.211 until an npm package ships its 2.305 (fuentes/LEEME.md).
test('las fuentes son las TrueType pedidas, con la familia y la versión de su tabla de nombres', () => {
  const casos = [
    ['space_grotesk_bold.ttf', 'Space Grotesk', 'Bold', 'Version 2.000'],
    ['jetbrains_mono_regular.ttf', 'JetBrains Mono', 'Regular', 'Version 2.211'],
  ]
  for (const [archivo, familia, estilo, version] of casos) {
    const datos = readFileSync(join(DIST, 'fonts', archivo))
    expect(datos.readUInt32BE(0)).toBe(0x00010000)
    expect([1, 2, 5].map((id) => nombreDeFuente(datos, id)), archivo).toEqual([familia, estilo, version])
  }
})
