// A small static web server for the browser build: serves one folder on
// 127.0.0.1 and a free port, with the types a browser needs for WebAssembly and
// the content security policy a static host can set for the site (the browser
// test runs the page under it, so the page keeps working with it).
// Run alone (node tests/web/serve.mjs build-web/site [port]) to play locally,
// or imported by the browser test.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
};

// Only the site's own files run; the program is WebAssembly, compiled by the
// page; the thief's cursor is a picture the page makes (data: or blob:).
export const contentSecurityPolicy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; " +
  "style-src 'self'; img-src 'self' data: blob:; object-src 'none'; base-uri 'none'; " +
  "form-action 'none'; frame-ancestors 'none'";

// routes: answers of the test's own for some paths ({ '/path': (request,
// response) => ... }), served with the site's policy, instead of a file.
// host: a host's own ways, for a test of a host that gets them wrong: types
// for some extensions in place of these, and nosniff (the header that has the
// browser refuse a script of another type).
export function serve(root, port = 0, routes = {}, host = {}) {
  const hostTypes = { ...types, ...(host.types || {}) };
  const base = fs.realpathSync(root);
  const server = http.createServer((request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (Object.hasOwn(routes, name)) {
      response.setHeader('Content-Security-Policy', contentSecurityPolicy);
      routes[name](request, response);
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(base, path.normalize(name));
    // Only files inside the folder, never through a link out of it.
    let real;
    try {
      real = fs.realpathSync(file);
    } catch {
      response.writeHead(404).end('not found');
      return;
    }
    if (real !== base && !real.startsWith(base + path.sep)) {
      response.writeHead(404).end('not found');
      return;
    }
    fs.readFile(real, (error, data) => {
      if (error) {
        response.writeHead(404).end('not found');
        return;
      }
      response.writeHead(200, {
        'Content-Type': hostTypes[path.extname(real)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
        'Content-Security-Policy': contentSecurityPolicy,
        ...(host.nosniff ? { 'X-Content-Type-Options': 'nosniff' } : {}),
      });
      response.end(data);
    });
  });
  return new Promise((resolve) => {
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = process.argv[2] || 'build-web/site';
  const server = await serve(root, Number(process.argv[3] || 8000));
  console.log(`Gemlift: http://127.0.0.1:${server.address().port}/`);
}
