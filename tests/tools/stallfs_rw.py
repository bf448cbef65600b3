#!/usr/bin/python3
"""A writable FUSE file system that imitates a USB stick which stalls, answers
late or slowly, or is full. It speaks the raw kernel protocol (no libfuse) and
must run as root. It serves the folder BACKING at MOUNTPOINT: every request is
carried out on BACKING with the system's own calls, so the trial can look at
BACKING directly while the mount is stalled.

Usage: stallfs_rw.py MOUNTPOINT BACKING CONTROLDIR [LOG]
Unmount with `umount -l MOUNTPOINT`; the process then ends by itself.

Control: a file in CONTROLDIR named after a request type says how requests of
that type are answered; it is read at every request. Its text is one of
  hang        held until a file `release` appears in CONTROLDIR, then carried out
  late N      held N seconds from its arrival, then carried out
  slow N      carried out one at a time, each N seconds after the previous one
  enospc | eio | eperm | erofs    answered with that error, nothing done
followed by the word `once` to apply to the next request only (the control
file is then removed), and led by `pass K` to let the next K requests through
first (`pass 1 late 20 once`: the second request is answered 20 s late). A control file named TYPE@NAME applies only to requests
about the file NAME (write@data.csv), and is read before TYPE. Request types:
lookup getattr setattr open create read write fsync flush release rename
unlink readdir statfs access mkdir, and the parts of setattr: chown (owner or
group), chmod (mode), truncate (size).
With `direct_io` in CONTROLDIR, files opened from then on bypass the page
cache: every read and write reaches the instrument as the program made it,
and a held read locks no page that another reader waits for.
Without `honour_interrupt` in CONTROLDIR, a held request ignores the kernel's
INTERRUPT, as a stuck medium does; with it, the request ends with EINTR.

LOG, when given, gets one line per request: time, type, node, and what was done."""
import errno
import os
import select
import stat
import struct
import sys
import time
import ctypes

MP, BACKING, CONTROL = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3]
LOG = open(sys.argv[4], 'a', buffering=1) if len(sys.argv) > 4 else None

OPS = {1: 'lookup', 2: 'forget', 3: 'getattr', 4: 'setattr', 9: 'mkdir', 10: 'unlink', 11: 'rmdir',
       12: 'rename', 14: 'open', 15: 'read', 16: 'write', 17: 'statfs', 18: 'release', 20: 'fsync',
       22: 'getxattr', 23: 'listxattr', 25: 'flush', 26: 'init', 27: 'opendir', 28: 'readdir',
       29: 'releasedir', 30: 'fsyncdir', 34: 'access', 35: 'create', 36: 'interrupt', 38: 'destroy',
       42: 'batch_forget', 45: 'rename2'}
FATTR_MODE, FATTR_UID, FATTR_GID, FATTR_SIZE, FATTR_ATIME, FATTR_MTIME, FATTR_FH = 1, 2, 4, 8, 16, 32, 64
FATTR_ATIME_NOW, FATTR_MTIME_NOW = 128, 256
ERRORS = {'enospc': errno.ENOSPC, 'eio': errno.EIO, 'eperm': errno.EPERM, 'erofs': errno.EROFS}


def log(*words):
    if LOG:
        LOG.write('%.3f %s\n' % (time.time(), ' '.join(str(w) for w in words)))


# --- nodes: the kernel's node ids for paths under BACKING; 1 is the root ---
paths = {1: BACKING}
ids = {BACKING: 1}
next_id = [2]
open_fds = {}  # node -> its open descriptors on BACKING, which outlive a rename over it or an unlink


def node_for(path):
    if path not in ids:
        ids[path] = next_id[0]
        paths[next_id[0]] = path
        next_id[0] += 1
    return ids[path]


def moved(old, new):
    """Keeps the node ids of a renamed file or folder and of everything below it."""
    for p in [p for p in ids if p == old or p.startswith(old + '/')]:
        n = ids.pop(p)
        q = new + p[len(old):]
        displaced = ids.pop(q, None)
        if displaced is not None:
            paths[displaced] = None
        ids[q] = n
        paths[n] = q


def attr(st):
    return struct.pack('<QQQQQQIIIIIIIIII', st.st_ino, st.st_size, st.st_blocks, int(st.st_atime),
                       int(st.st_mtime), int(st.st_ctime), st.st_atime_ns % 10**9, st.st_mtime_ns % 10**9,
                       st.st_ctime_ns % 10**9, st.st_mode, st.st_nlink, st.st_uid, st.st_gid, 0, 4096, 0)


def entry(path):
    st = os.lstat(path)
    # No caching of names or attributes: every call reaches the instrument.
    return struct.pack('<QQQQII', node_for(path), 0, 0, 0, 0, 0) + attr(st)


def name_of(body):
    return body.split(b'\0')[0].decode('utf-8', 'surrogateescape')


# --- the handlers: each returns the reply body or raises OSError ---
def h_lookup(node, body):
    return entry(os.path.join(paths[node], name_of(body)))


def h_getattr(node, body):
    flags, _, fh = struct.unpack_from('<IIQ', body)
    if flags & 1:
        st = os.fstat(fh)
    elif paths[node] is None:
        if not open_fds.get(node):
            raise OSError(errno.ENOENT, 'gone')
        st = os.fstat(next(iter(open_fds[node])))
    else:
        st = os.lstat(paths[node])
    return struct.pack('<QII', 0, 0, 0) + attr(st)


def h_setattr(node, body):
    (valid, _, fh, size, _, atime, mtime, _, atimens, mtimens, _, mode, _, uid, gid) = struct.unpack_from(
        '<IIQQQQQQIIIIIII', body)
    target = fh if valid & FATTR_FH else paths[node]
    if valid & FATTR_MODE:
        os.chmod(target, mode & 0o7777)
    if valid & (FATTR_UID | FATTR_GID):
        os.chown(target, uid if valid & FATTR_UID else -1, gid if valid & FATTR_GID else -1)
    if valid & FATTR_SIZE:
        os.truncate(target, size)
    if valid & (FATTR_ATIME | FATTR_MTIME | FATTR_ATIME_NOW | FATTR_MTIME_NOW):
        st = os.stat(target)
        now = time.time_ns()
        a = now if valid & FATTR_ATIME_NOW else atime * 10**9 + atimens if valid & FATTR_ATIME else st.st_atime_ns
        m = now if valid & FATTR_MTIME_NOW else mtime * 10**9 + mtimens if valid & FATTR_MTIME else st.st_mtime_ns
        os.utime(target, ns=(a, m))
    st = os.fstat(target) if isinstance(target, int) else os.lstat(target)
    return struct.pack('<QII', 0, 0, 0) + attr(st)


def open_flags(flags):
    # Only the access mode and the flags that change what the open does.
    return flags & (os.O_ACCMODE | os.O_TRUNC | os.O_APPEND)


FOPEN_DIRECT_IO = 1


def fopen_flags():
    return FOPEN_DIRECT_IO if os.path.exists(os.path.join(CONTROL, 'direct_io')) else 0


def h_open(node, body):
    flags, _ = struct.unpack_from('<II', body)
    fh = os.open(paths[node], open_flags(flags))
    open_fds.setdefault(node, set()).add(fh)
    return struct.pack('<QII', fh, fopen_flags(), 0)


def h_create(node, body):
    flags, mode, umask, _ = struct.unpack_from('<IIII', body)
    path = os.path.join(paths[node], name_of(body[16:]))
    fh = os.open(path, open_flags(flags) | os.O_CREAT | (flags & os.O_EXCL), mode & ~umask & 0o7777)
    open_fds.setdefault(node_for(path), set()).add(fh)
    return entry(path) + struct.pack('<QII', fh, fopen_flags(), 0)


def h_mkdir(node, body):
    mode, umask = struct.unpack_from('<II', body)
    path = os.path.join(paths[node], name_of(body[8:]))
    os.mkdir(path, mode & ~umask & 0o7777)
    return entry(path)


def h_read(node, body):
    fh, off, size = struct.unpack_from('<QQI', body)
    return os.pread(fh, size, off)


def h_write(node, body):
    fh, off, size = struct.unpack_from('<QQI', body)
    done = os.pwrite(fh, body[40:40 + size], off)
    return struct.pack('<II', done, 0)


def h_fsync(node, body):
    os.fsync(struct.unpack_from('<Q', body)[0])
    return b''


def h_release(node, body):
    fh = struct.unpack_from('<Q', body)[0]
    open_fds.get(node, set()).discard(fh)
    os.close(fh)
    return b''


def h_unlink(node, body):
    path = os.path.join(paths[node], name_of(body))
    os.unlink(path)
    gone = ids.pop(path, None)
    if gone is not None:
        paths[gone] = None
    return b''


def h_rmdir(node, body):
    os.rmdir(os.path.join(paths[node], name_of(body)))
    return b''


def h_rename(node, body, extra=0):
    newdir = struct.unpack_from('<Q', body)[0]
    old, new = body[8 + extra:].split(b'\0')[:2]
    src = os.path.join(paths[node], old.decode('utf-8', 'surrogateescape'))
    dst = os.path.join(paths[newdir], new.decode('utf-8', 'surrogateescape'))
    os.rename(src, dst)
    moved(src, dst)
    return b''


def h_readdir(node, body):
    _, off, size = struct.unpack_from('<QQI', body)
    folder = paths[node]
    names = [('.', os.lstat(folder)), ('..', os.lstat(os.path.dirname(folder)))]
    names += [(n, os.lstat(os.path.join(folder, n))) for n in sorted(os.listdir(folder))]
    out = b''
    for index, (n, st) in enumerate(names):
        if index < off:
            continue
        raw = n.encode('utf-8', 'surrogateescape')
        ent = struct.pack('<QQII', st.st_ino, index + 1, len(raw), stat.S_IFMT(st.st_mode) >> 12) + raw
        ent += b'\0' * ((8 - len(ent) % 8) % 8)
        if len(out) + len(ent) > size:
            break
        out += ent
    return out


def h_statfs(node, body):
    s = os.statvfs(BACKING)
    return struct.pack('<QQQQQIIII', s.f_blocks, s.f_bfree, s.f_bavail, s.f_files, s.f_ffree, s.f_bsize,
                       s.f_namemax, s.f_frsize, 0) + b'\0' * 24


def h_ok(node, body):
    return b''


def h_opendir(node, body):
    return struct.pack('<QII', 0, 0, 0)


HANDLERS = {'lookup': h_lookup, 'getattr': h_getattr, 'setattr': h_setattr, 'open': h_open, 'create': h_create,
            'mkdir': h_mkdir, 'read': h_read, 'write': h_write, 'fsync': h_fsync, 'release': h_release,
            'unlink': h_unlink, 'rmdir': h_rmdir, 'rename': h_rename,
            'rename2': lambda n, b: h_rename(n, b, extra=8), 'readdir': h_readdir, 'statfs': h_statfs,
            'opendir': h_opendir, 'releasedir': h_ok, 'flush': h_ok, 'access': h_ok, 'fsyncdir': h_ok}


# --- the control files ---
def kinds(op, node, body):
    """The request types a request counts as: its own, and for setattr the parts it changes;
    each first as TYPE@NAME, for the file or folder the request is about."""
    found = [op]
    if op == 'rename2':
        found.append('rename')
    if op == 'setattr':
        valid = struct.unpack_from('<I', body)[0]
        if valid & (FATTR_UID | FATTR_GID):
            found.append('chown')
        if valid & FATTR_MODE:
            found.append('chmod')
        if valid & FATTR_SIZE:
            found.append('truncate')
    name = os.path.basename(paths.get(node) or '')
    return [k + '@' + name for k in found] + found


def control(kind):
    path = os.path.join(CONTROL, kind)
    try:
        words = open(path).read().split()
    except OSError:
        return None
    if not words:
        return None
    if words[0] == 'pass':
        left = int(words[1]) - 1
        with open(path, 'w') as f:
            f.write(' '.join((['pass', str(left)] if left > 0 else []) + words[2:]) + '\n')
        return None
    if words[-1] == 'once':
        os.unlink(path)
        words = words[:-1]
    return words


# --- the kernel connection ---
libc = ctypes.CDLL('libc.so.6', use_errno=True)
fd = os.open('/dev/fuse', os.O_RDWR)
opts = 'fd=%d,rootmode=40000,user_id=0,group_id=0,allow_other' % fd
if libc.mount(b'stallfs_rw', MP.encode(), b'fuse', 0, opts.encode()) != 0:
    print('mount failed', os.strerror(ctypes.get_errno()), flush=True)
    sys.exit(1)
print('mounted', MP, flush=True)


def reply(unique, err=0, body=b''):
    try:
        os.write(fd, struct.pack('<IiQ', 16 + len(body), -err if err else 0, unique) + body)
    except OSError as e:  # the request was interrupted and is gone
        log('reply-failed', unique, e.strerror)


def carry_out(unique, op, node, body, how=''):
    try:
        out = HANDLERS[op](node, body)
        reply(unique, 0, out)
        log(op, node, how + 'ok', len(out) if op == 'read' else '')
    except OSError as e:
        reply(unique, e.errno)
        log(op, node, how + 'error', errno.errorcode.get(e.errno, e.errno))
    except (KeyError, TypeError):  # a node the kernel still names but whose file is gone
        reply(unique, errno.ENOENT)
        log(op, node, how + 'unknown node')


held = []  # [due time or None (hang: until the control file goes), unique, op, node, body, kind]
slow_free = {}  # request type -> when the medium is free for the next slow answer


def run_due():
    now = time.monotonic()
    released = os.path.exists(os.path.join(CONTROL, 'release'))
    if released:
        os.unlink(os.path.join(CONTROL, 'release'))
    for h in list(held):
        due, unique, op, node, body, kind = h
        if (due is None and released) or (due is not None and due <= now):
            held.remove(h)
            carry_out(unique, op, node, body, 'late-')


while True:
    dues = [h[0] for h in held if h[0] is not None]
    wait = 0.1 if any(h[0] is None for h in held) else None
    if dues:
        wait = max(0.0, min(dues) - time.monotonic()) if wait is None else min(wait, max(0.0, min(dues) - time.monotonic()))
    ready, _, _ = select.select([fd], [], [], wait)
    run_due()
    if not ready:
        continue
    try:
        buf = os.read(fd, 1 << 21)
    except OSError as e:
        if e.errno == errno.ENODEV:
            break
        if e.errno in (errno.EINTR, errno.ENOENT, errno.EAGAIN):
            continue
        raise
    ln, opcode, unique, node, uid, gid, pid, _ = struct.unpack_from('<IIQQIIII', buf)
    body = buf[40:ln]
    op = OPS.get(opcode, str(opcode))
    if op == 'init':
        major, minor, ra, flags = struct.unpack_from('<IIII', body)
        reply(unique, 0, struct.pack('<IIIIHHIIHHI', 7, 31, ra, 0, 16, 12, 65536, 1, 0, 0, 0) + b'\0' * 28)
        continue
    if op in ('forget', 'batch_forget'):
        continue
    if op == 'interrupt':
        target = struct.unpack_from('<Q', body)[0]
        log('interrupt', target)
        if os.path.exists(os.path.join(CONTROL, 'honour_interrupt')):
            for h in [h for h in held if h[1] == target]:
                held.remove(h)
                reply(target, errno.EINTR)
        continue
    if op == 'destroy':
        reply(unique, 0)
        break
    if op not in HANDLERS:
        reply(unique, errno.ENOSYS)
        continue
    for kind in kinds(op, node, body):
        words = control(kind)
        if words:
            break
    if not words:
        carry_out(unique, op, node, body)
    elif words[0] in ERRORS:
        reply(unique, ERRORS[words[0]])
        log(op, node, 'refused', words[0])
    elif words[0] == 'hang':
        held.append([None, unique, op, node, body, kind])
        log(op, node, 'held')
    elif words[0] == 'late':
        held.append([time.monotonic() + float(words[1]), unique, op, node, body, kind])
        log(op, node, 'held', words[1], 's')
    elif words[0] == 'slow':
        due = max(time.monotonic(), slow_free.get(kind, 0.0)) + float(words[1])
        slow_free[kind] = due
        held.append([due, unique, op, node, body, kind])
        log(op, node, 'held until', '%.1f s' % (due - time.monotonic()))
    else:
        carry_out(unique, op, node, body)
