"""Runs kobru_run in a case folder as a user does (the folder's own files,
nothing on the command line), and records how it ended: the exit status,
stdout, stderr, the log, the files the run wrote and its CPU time. A run may
be killed (SIGKILL, as a batch queue or a power cut ends it) once a file of
its own appears in the folder."""

import os
import shutil
import signal
import subprocess
import threading
import time

import case_files


class Run:
    def __init__(self, name, folder):
        self.name = name
        self.folder = folder
        self.exit = None
        self.stdout = ''
        self.stderr = ''
        self.log = ''
        self.written = []
        self.cpu = 0.0
        self.wall = 0.0
        self.timed_out = False
        self.killed = False
        self.threads = 1

    def path(self, name):
        return os.path.join(self.folder, name)

    def has(self, name):
        return os.path.exists(self.path(name))

    def text(self, name):
        return case_files.read_text(self.path(name))

    def converged(self):
        return self.exit == 0 and 'Solution converged' in self.log


def _snapshot(folder):
    seen = {}
    for name in os.listdir(folder):
        p = os.path.join(folder, name)
        if os.path.isfile(p):
            st = os.stat(p)
            seen[name] = (st.st_mtime_ns, st.st_size)
    return seen


def prepare(folder, files=None, copies=None):
    """A fresh case folder holding `files` ({name: text}) and copies of
    other runs' files ([(source path, name)])."""
    if os.path.exists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for name, text in (files or {}).items():
        with open(os.path.join(folder, name), 'w') as f:
            f.write(text)
    for source, name in copies or []:
        if os.path.exists(source):
            shutil.copyfile(source, os.path.join(folder, name))


def run(kobru, name, folder, timeout, threads=1, kill_when=None, kill_delay=0.0):
    """Runs kobru_run in `folder` on `threads` OpenMP threads and waits for
    it. `kill_when`: a file name; once it appears the run is killed with
    SIGKILL after `kill_delay` seconds (the run is marked `killed`)."""
    r = Run(name, folder)
    r.threads = threads
    env = dict(os.environ)
    env['OMP_NUM_THREADS'] = str(threads)
    env['OMP_WAIT_POLICY'] = 'passive'
    # Older files of the same name would pass for this run's: the snapshot
    # tells which the run wrote.
    time.sleep(0.01)
    before = _snapshot(folder)
    start = time.monotonic()
    with open(os.path.join(folder, '.stdout'), 'wb') as out, open(os.path.join(folder, '.stderr'), 'wb') as err:
        p = subprocess.Popen([kobru], cwd=folder, stdout=out, stderr=err, stdin=subprocess.DEVNULL, env=env,
                             start_new_session=True)

        def kill(timed_out):
            if timed_out:
                r.timed_out = True
            else:
                r.killed = True
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except OSError:
                pass

        timer = threading.Timer(timeout, kill, (True,))
        timer.start()
        watcher = None
        if kill_when:
            done = threading.Event()

            def watch():
                target = os.path.join(folder, kill_when)
                while not done.is_set():
                    if os.path.exists(target):
                        time.sleep(kill_delay)
                        if not done.is_set():
                            kill(False)
                        return
                    time.sleep(0.002)

            watcher = threading.Thread(target=watch, daemon=True)
            watcher.start()
        try:
            _, status, usage = os.wait4(p.pid, 0)
        finally:
            timer.cancel()
            if watcher:
                done.set()
                watcher.join()
        p.returncode = os.waitstatus_to_exitcode(status)
    r.wall = time.monotonic() - start
    r.cpu = usage.ru_utime + usage.ru_stime
    r.exit = p.returncode
    if r.killed and r.exit != -signal.SIGKILL:
        r.killed = False  # it ended on its own before the signal came
    r.stdout = case_files.read_text(os.path.join(folder, '.stdout'))
    r.stderr = case_files.read_text(os.path.join(folder, '.stderr'))
    if os.path.exists(r.path('ravavu')):
        r.log = r.text('ravavu')
    after = _snapshot(folder)
    r.written = sorted(n for n, v in after.items() if not n.startswith('.') and before.get(n) != v)
    return r
