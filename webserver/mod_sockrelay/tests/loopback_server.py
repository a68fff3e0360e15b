#!/usr/bin/env python3
"""Loopback stand-in for the server side of the relay, written from the frame format alone.

It accepts the relay's TCP connections, parses every frame byte for byte and reports it on
standard output; commands on standard input make it send raw bytes, echo, stop reading,
cut a connection in the middle of a frame or stop listening.

Events:   PORT <port> | ACCEPT <c> | FRAME <c> <hex of the whole frame> | BAD <c> <reason>
          | EOF <c> <hex of bytes left unparsed> | CUT <c> <hex read before the cut> | OK <n>
Commands: LISTEN | UNLISTEN | ECHO 0|1 | SEND <c> <hex> | SENDSPLIT <c> <piece> <hex>
          | CUT <c> <bytes> | PAUSE <c> | RESUME <c> | CLOSE <c> | QUIT
Every command is answered with OK <its number> once it has been carried out.
"""
import select
import socket
import sys
import threading

ALPHABET = set(b"./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
out_lock = threading.Lock()


def emit(*words):
    with out_lock:
        sys.stdout.write(" ".join(str(w) for w in words) + "\n")
        sys.stdout.flush()


def check_payload(payload):
    """None for a well-formed payload of type 1, 2 or 4, else the reason."""
    if len(payload) < 10 or payload[1:2] != b";":
        return "short payload"
    kind, ident = payload[0:1], payload[2:10]
    if not set(ident) <= ALPHABET:
        return "identifier outside the alphabet"
    if kind in (b"1", b"4"):
        return None if len(payload) == 10 else "open or close frame with a text"
    if kind == b"2":
        return None if payload[10:11] == b";" else "data frame without its separator"
    return "unknown type"


class Connection:
    def __init__(self, server, number, sock):
        self.server, self.number, self.sock = server, number, sock
        self.buffer = b""
        self.reading = threading.Event()
        self.reading.set()
        self.cut_after = None  # bytes still to read before cutting
        self.cut_bytes = b""
        self.send_lock = threading.Lock()
        self.closed = False

    def send(self, data, piece=None):
        with self.send_lock:
            if piece is None:
                self.sock.sendall(data)
            else:
                for i in range(0, len(data), piece):
                    self.sock.sendall(data[i:i + piece])

    def parse(self):
        while True:
            sep = self.buffer.find(b";")
            if sep < 0:
                if len(self.buffer) > 20 or not self.buffer.isdigit() and self.buffer:
                    emit("BAD", self.number, "no length field")
                    self.buffer = b""
                return
            length = self.buffer[:sep]
            if not length.isdigit():
                emit("BAD", self.number, "length field", length.hex())
                self.buffer = b""
                return
            end = sep + 1 + int(length)
            if len(self.buffer) < end:
                return
            raw, payload = self.buffer[:end], self.buffer[sep + 1:end]
            self.buffer = self.buffer[end:]
            reason = check_payload(payload)
            if reason:
                emit("BAD", self.number, reason.replace(" ", "_"), raw.hex())
                continue
            emit("FRAME", self.number, raw.hex())
            if payload[0:1] == b"2" and self.server.echo:
                self.send(raw)

    def run(self):
        try:
            while True:
                self.reading.wait()
                select.select([self.sock], [], [])
                self.reading.wait()  # a pause that came while waiting for bytes
                # The limit is taken once bytes are there, so a cut asked for before they came
                # falls exactly where it was asked.
                limit = 65536 if self.cut_after is None else self.cut_after
                data = self.sock.recv(limit)
                if not data:
                    break
                if self.cut_after is not None:
                    self.cut_bytes += data
                    self.cut_after -= len(data)
                    if self.cut_after == 0:
                        emit("CUT", self.number, self.cut_bytes.hex())
                        self.close()
                        return
                    continue
                self.buffer += data
                self.parse()
        except OSError:
            pass
        if not self.closed:
            emit("EOF", self.number, self.buffer.hex())
            self.close()

    def close(self):
        self.closed = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


class Server:
    def __init__(self, down):
        self.echo = False
        self.connections = {}
        self.listener = None
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        self.port = probe.getsockname()[1]
        if down:
            probe.close()
        else:
            self.listen(probe)

    def listen(self, sock=None):
        if sock is None:
            sock = socket.socket()
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            sock.bind(("127.0.0.1", self.port))
        sock.listen(64)
        self.listener = sock
        threading.Thread(target=self.accept, args=(sock,), daemon=True).start()

    def unlisten(self):
        sock, self.listener = self.listener, None
        if sock:
            sock.shutdown(socket.SHUT_RDWR)
            sock.close()
        for c in list(self.connections.values()):
            c.close()

    def accept(self, listener):
        while True:
            try:
                sock, _ = listener.accept()
            except OSError:
                return
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            # A fixed receive buffer: a paused connection then holds a known amount, not
            # whatever the system's tuning would grow it to.
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 262144)
            number = len(self.connections) + 1
            c = Connection(self, number, sock)
            self.connections[number] = c
            emit("ACCEPT", number)
            threading.Thread(target=c.run, daemon=True).start()

    def command(self, words):
        name, args = words[0], words[1:]
        if name == "LISTEN":
            self.listen()
        elif name == "UNLISTEN":
            self.unlisten()
        elif name == "ECHO":
            self.echo = args[0] == "1"
        elif name == "SEND":
            self.connections[int(args[0])].send(bytes.fromhex(args[1]))
        elif name == "SENDSPLIT":
            self.connections[int(args[0])].send(bytes.fromhex(args[2]), int(args[1]))
        elif name == "CUT":
            self.connections[int(args[0])].cut_after = int(args[1])
        elif name == "PAUSE":
            self.connections[int(args[0])].reading.clear()
        elif name == "RESUME":
            self.connections[int(args[0])].reading.set()
        elif name == "CLOSE":
            self.connections[int(args[0])].close()
        elif name == "QUIT":
            return False
        return True


def main():
    server = Server("--down" in sys.argv)
    emit("PORT", server.port)
    number = 0
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        number += 1
        if not server.command(words):
            break
        emit("OK", number)


if __name__ == "__main__":
    main()
