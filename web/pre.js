// Runs inside the program's module before it starts: the configuration folder kept in
// the browser's storage, the bundled cartridge fetched, and the files the program
// writes there watched, so that they are stored and screenshots download.
(function () {
  'use strict';
  // Where the program keeps settings.json, stats.json, controls.json, states, movies
  // and screenshots: $HOME/.config/zandik, HOME being emscripten's /home/web_user.
  var configDir = '/home/web_user/.config';
  var dirty = false;
  var syncing = false;

  function sync() {
    if (syncing || !dirty) return;
    syncing = true;
    dirty = false;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn('zandik: cannot store the settings in the browser: ' + err);
    });
  }

  function download(path) {
    var data = FS.readFile(path);
    var url = URL.createObjectURL(new Blob([data], { type: 'image/png' }));
    var a = document.createElement('a');
    a.href = url;
    a.download = path.split('/').pop();
    a.style.display = 'none';
    document.body.appendChild(a);
    a.click();
    setTimeout(function () {
      URL.revokeObjectURL(url);
      a.remove();
    }, 1000);
    if (Module['zandikEvent']) Module['zandikEvent']('screenshot', a.download);
  }

  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function () {
    FS.mkdirTree(configDir);
    FS.mount(IDBFS, {}, configDir);
    addRunDependency('zandik-storage');
    FS.syncfs(true, function (err) {
      if (err) console.warn('zandik: the browser keeps no settings here: ' + err);
      removeRunDependency('zandik-storage');
    });

    // Every file is written whole under another name and renamed into place.
    var rename = FS.rename;
    FS.rename = function (from, to) {
      rename(from, to);
      if (to.indexOf(configDir + '/') !== 0) return;
      dirty = true;
      if (/\/screenshots\/[^/]+\.png$/.test(to)) download(to);
    };
    var unlink = FS.unlink;
    FS.unlink = function (path) {
      unlink(path);
      if (path.indexOf(configDir + '/') === 0) dirty = true;
    };
    setInterval(sync, 1000);
    Module['zandikStore'] = function () {
      if (Module['_zandik_save']) Module['_zandik_save']();
      dirty = true;
      sync();
    };

    var cart = Module['zandikCartridge'];
    if (cart) {
      addRunDependency('zandik-cartridge');
      fetch(cart.url)
        .then(function (r) {
          if (!r.ok) throw new Error(cart.url + ': ' + r.status + ' ' + r.statusText);
          return r.arrayBuffer();
        })
        .then(function (bytes) {
          FS.mkdirTree(cart.path.replace(/\/[^/]*$/, ''));
          FS.writeFile(cart.path, new Uint8Array(bytes));
        })
        .catch(function (e) {
          console.warn('zandik: the bundled cartridge did not load: ' + e);
        })
        .finally(function () {
          removeRunDependency('zandik-cartridge');
        });
    }
  });
})();
