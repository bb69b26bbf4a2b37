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

test('las fuentes son las TrueType pedidas', () => {
  for (const [archivo, familia] of [['space_grotesk_bold.ttf', 'Space Grotesk'], ['jetbrains_mono_regular.ttf', 'JetBrains Mono']]) {
    const datos = readFileSync(join(DIST, 'fonts', archivo))
    expect(datos.readUInt32BE(0)).toBe(0x00010000)
    expect(datos.toString('latin1').replace(/\0/g, '')).toContain(familia)
  }
})
