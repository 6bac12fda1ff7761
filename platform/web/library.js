// The module's side of the page: standard input and output, keys and the canvas.
// Every call hands over to Module.host (worker.js), the run's own object in its worker.
mergeInto(LibraryManager.library, {
  // Standard output and error go to the text screen as they are written.
  fd_write: function (fd, iov, iovcnt, pnum) {
    var num = 0;
    for (var i = 0; i < iovcnt; i++) {
      var ptr = HEAP32[(iov + i * 8) >> 2];
      var len = HEAP32[(iov + i * 8 + 4) >> 2];
      if (len > 0) Module.host.write(fd, HEAPU8.slice(ptr, ptr + len));
      num += len;
    }
    HEAP32[pnum >> 2] = num;
    return 0;
  },

  // Standard input: one line handed over by the page's line discipline (0 bytes at
  // the end of input), waiting for it if none is there yet.
  fd_read: function (fd, iov, iovcnt, pnum) {
    return Asyncify.handleSleep(function (wakeUp) {
      var room = 0;
      for (var i = 0; i < iovcnt; i++) room += HEAP32[(iov + i * 8 + 4) >> 2];
      Module.host.read(room, function (bytes) {
        var done = 0;
        for (var i = 0; i < iovcnt && done < bytes.length; i++) {
          var ptr = HEAP32[(iov + i * 8) >> 2];
          var len = Math.min(HEAP32[(iov + i * 8 + 4) >> 2], bytes.length - done);
          HEAPU8.set(bytes.subarray(done, done + len), ptr);
          done += len;
        }
        HEAP32[pnum >> 2] = done;
        wakeUp(0);
      });
    });
  },

  page_keys_waiting: function () {
    return Module.host.keysWaiting();
  },

  page_yield: function () {
    Asyncify.handleSleep(function (wakeUp) {
      Module.host.yield(wakeUp);
    });
  },

  page_take_key: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.host.takeKey(wakeUp);
    });
  },

  page_graphics_open: function (pixels, changed, width, height) {
    Module.host.graphicsOpen(HEAPU8, pixels, changed, width, height);
  },

  page_graphics_close: function () {
    Module.host.graphicsClose();
  },

  page_clear_text: function () {
    Module.host.clearText();
  },
});
