'use strict';
// In-memory CouchDB stand-in for the web client's tests: pouchdb-server's
// express-pouchdb over memory databases, on 127.0.0.1 at the port the
// system gives. Prints the port on its first line.
const express = require('express');
const PouchDB = require('pouchdb-core')
  .plugin(require('pouchdb-adapter-memory'))
  .plugin(require('pouchdb-mapreduce'))
  .plugin(require('pouchdb-replication'));
const MemPouch = PouchDB.defaults({adapter: 'memory'});
const app = express();
// CouchDB sends a document's revision as its ETag; express-pouchdb does not.
app.use((req, res, next) => {
  if (req.method === 'GET' || req.method === 'HEAD') {
    const send = res.send.bind(res);
    res.send = (body) => {
      try {
        const text = Buffer.isBuffer(body) ? body.toString() : body;
        const doc = typeof text === 'string' ? JSON.parse(text) : text;
        if (doc && typeof doc._rev === 'string' && !res.get('ETag'))
          res.set('ETag', '"' + doc._rev + '"');
      } catch (e) { /* not a document */ }
      return send(body);
    };
  }
  next();
});
app.use('/', require('express-pouchdb')(MemPouch, {mode: 'minimumForPouchDB', inMemoryConfig: true}));
const server = app.listen(0, '127.0.0.1', () => {
  process.stdout.write(String(server.address().port) + '\n');
});
// Ends with the process that started it.
const parent = parseInt(process.argv[2] || '0', 10);
if (parent > 0) {
  setInterval(() => { try { process.kill(parent, 0); } catch (e) { process.exit(0); } }, 1000);
}
