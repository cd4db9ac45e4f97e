"""Runs one seed's case through its stages as a user would, each stage in a
folder of its own under the seed's folder, then the draws of the seed
(draws.DRAWS), and applies the checks (checks.CHECKS):

  flow        the flow stage (letters YWHX, YVWHX on a plan reach): checks
              1, 5 (converged), 8
  continued   its continuation from koosurf.t and result.end: check 2
  sediment    the sediment run on the flow's koosurf.t and result.end
              (letters YROSHX or UROSHX): checks 1, 4, 5, 8
  sediment2   its continuation from result.end, bedres.t, con2res.new and
              fracres.new: checks 1, 4, 5, 8
  start, wave a transient case: the steady start (YWHX) and the wave on
              its koosurf.t and result.end (YRWX, YROSX with sand): checks
              1, 4 (sand), 8, 11
  and the runs of the draws, each named after its draw (twin-*, f68-*,
  dt-*, damaged, again, killed, u-*, foreign-*, debug, threads, relax-1.0,
  range)
"""

import copy
import glob
import os
import re
import shutil

import case_files
import case_maker
import checks
import damage as damage_forms
import draws
import runner


class SeedResult:
    def __init__(self, seed):
        self.seed = seed
        self.failures = []
        self.figures = []
        self.times = {}
        self.runs = 0
        self.summary = ''
        self.folder = None


class SeedRun:
    def __init__(self, case, kobru, work, timeout, active_checks, verbose=False):
        self.case = case
        self.kobru = kobru
        self.root = os.path.join(work, 'seed-%d' % case.seed)
        self.timeout = timeout
        self.active = active_checks
        self.verbose = verbose
        self.result = SeedResult(case.seed)
        self.result.folder = self.root
        self.timei_text = None
        if os.path.exists(self.root):
            shutil.rmtree(self.root)
        os.makedirs(self.root)

    # Running ---------------------------------------------------------------

    def fail(self, found):
        for f in found:
            if f.check in self.active:
                self.result.failures.append(f)
                if self.verbose:
                    print('    FAIL ' + str(f), flush=True)

    def run(self, name, files, copies=(), kind=None, threads=1, kill_when=None, kill_delay=0.0, judge=True):
        folder = os.path.join(self.root, name)
        runner.prepare(folder, files, copies)
        before = set(os.listdir(folder))
        r = runner.run(self.kobru, name, folder, self.timeout, threads=threads, kill_when=kill_when,
                       kill_delay=kill_delay)
        self.result.runs += 1
        kind = kind or name
        self.result.times[kind] = self.result.times.get(kind, 0.0) + r.cpu
        if self.verbose:
            print('  %-18s exit %3s  %6.1f s  %s' % (name, r.exit, r.cpu, case_files.last_line(r.log)[:90]), flush=True)
        if r.timed_out:
            self.fail([checks.Failure(8, name, 'did not end within %d s' % self.timeout)])
        if not r.killed:
            self.fail(checks.finite_numbers(r))
            if judge:
                self.fail(checks.says_why(r, before))
        r.before = before
        return r

    def extra_files(self, stage, without=()):
        """The case's own files a stage reads besides control and koosurf
        (geodata: letter V of the flow stage; the later stages take the bed
        from the flow's koosurf.t)."""
        c = self.case
        if stage == 'flow':
            names = ['bedrough', 'inflow', 'vegdata', 'geodata']
        elif stage == 'flow again':
            names = ['bedrough', 'inflow', 'vegdata']
        else:
            names = ['bedrough', 'cyclic', 'inspace', 'bagger', 'tracer']
        return {n: c.files[n] for n in names if n in c.files and 'file:' + n not in without}

    # Stages ----------------------------------------------------------------

    def flow_stage(self, name, control, without=(), koosurf=None, kind=None, threads=1):
        files = {'control': control.text(), 'koosurf': koosurf or self.case.files['koosurf']}
        files.update(self.extra_files('flow', without))
        return self.run(name, files, kind=kind or 'flow', threads=threads)

    def continuation(self, flow):
        control = self.case.flow.letters('YRWHX')
        files = {'control': control.text()}
        files.update(self.extra_files('flow again'))
        copies = [(flow.path('koosurf.t'), 'koosurf'), (flow.path('result.end'), 'result')]
        return self.run('continued', files, copies)

    def sediment_stage(self, name, flow, control, without=(), files_override=None, kind=None):
        files = {'control': control.text()}
        files.update(self.extra_files('sediment', without))
        if files_override:
            files.update(files_override)
        copies = [(flow.path('koosurf.t'), 'koosurf'), (flow.path('result.end'), 'result')]
        if self.case.letter == 'U':
            copies.append((flow.path('unstruc'), 'unstruc'))
        return self.run(name, files, copies, kind=kind or 'sediment')

    def sediment_continuation(self, sed):
        files = {'control': self.case.sediment.text()}
        files.update(self.extra_files('sediment'))
        copies = [(sed.path('koosurf'), 'koosurf'), (sed.path('result.end'), 'result'), (sed.path('bedres.t'), 'bedres'),
                  (sed.path('con2res.new'), 'con2res'), (sed.path('fracres.new'), 'fracres')]
        if self.case.letter == 'U':
            copies.append((sed.path('unstruc'), 'unstruc'))
        return self.run('sediment2', files, copies, kind='sediment')

    def wave_stage(self, name, start, control, files_override=None, kind=None):
        files = {'control': control.text(), 'timei': self.timei_text}
        if files_override:
            files.update(files_override)
        copies = [(start.path('koosurf.t'), 'koosurf'), (start.path('result.end'), 'result')]
        return self.run(name, files, copies, kind=kind or 'wave')

    # The checks of the stages ------------------------------------------------

    def check_flow(self, flow):
        c = self.case
        self.continued = None
        if flow.converged():
            self.fail(checks.sections(flow, 'flow', c.driver, c.discharge, 0, self.result.figures))
            if 2 in self.active or 'letter-u' in c.extra:
                self.continued = self.continuation(flow)
                self.fail(checks.settled(flow, self.continued))

    def dumped_mass(self, plan, solid):
        """kg of sand the dump of `bagger` lays on the bed in a run."""
        c = self.case
        if not c.bagger:
            return 0.0
        t1, t2, i1, i2, j1, j2, thick = c.bagger
        area = sum(checks.column_area(plan, i, j) for i in range(i1, i2 + 1) for j in range(j1, j2 + 1))
        return area * thick * solid * 2650.0

    def sediment_books(self, sed, bed_before, plan, suspended_before, control=None, steps=None, dt=None):
        c = self.case
        control = control or c.sediment
        if sed.exit not in (0, 3):
            return None
        solid = 0.5
        line = control.get('F 26')
        if line:
            solid = float(line.split()[2])
        dt = dt or float(control.get('F 33').split()[2])
        found, susp = checks.books(sed, plan, bed_before, suspended_before, solid, 2650.0, self.result.figures,
                                   c.driver, dt, self.dumped_mass(plan, solid))
        self.fail(found)
        self.fail(checks.surface_updates(sed, checks.updates_due(control.text())))
        if sed.exit == 0 and c.kind == 'sediment':
            f413 = control.get('F 413')
            self.fail(checks.sections(sed, 'sediment', c.driver, c.discharge, int(f413.split()[2]) if f413 else 0,
                                      self.result.figures, plan))
        return susp

    # The draws -----------------------------------------------------------------

    def twin(self, main_runs, option, name):
        c = self.case
        o = option
        if o is None or o.stage not in main_runs or main_runs[o.stage] is None:
            return
        main = main_runs[o.stage]
        keys = [k for k in o.keys if not k.startswith('file:')]
        if o.stage == 'flow':
            control = c.flow.without(keys)
            for key, line in o.replace:
                control.add(key, line)
            twin = self.flow_stage(name + '-flow', control, without=o.keys, kind='twin')
        elif o.stage == 'sediment':
            twin = self.sediment_stage(name + '-sediment', main_runs['flow'], c.sediment.without(keys), without=o.keys,
                                       kind='twin')
        else:
            twin = self.wave_stage(name + '-wave', main_runs['start'], c.wave.without(keys), kind='twin')
        self.fail(checks.not_silent(main, twin, o, c, self.result.figures))
        if o.surface and o.stage == 'flow':
            self.fail(checks.same_settled_surface(main, twin, o))

    def driver_triple(self, main_flow, main_sed):
        c = self.case
        # The depth-averaged drivers let their water out of the outlet by
        # their own velocity over each column; F 68 0 by area unless F 263 2
        # 1 says so. By area its slow bottom cells give up their water at the
        # mean speed, and with them the sand richest there: a sediment case
        # compares the drivers on the outlet they share, all three run anew.
        same_outlet = c.kind == 'sediment'
        # F 413 2 and 3 hold the sections in the main flow loop only, and the
        # depth-averaged drivers refuse them: the three compare without them.
        f413 = c.sediment.get('F 413') if c.kind == 'sediment' else None
        drop = ['F 68', 'F 263'] + (['F 413'] if f413 and f413.split()[2] != '1' else [])
        flows = {} if same_outlet else {c.driver: main_flow}
        seds = {} if same_outlet else {c.driver: main_sed}

        def sediment_control(d, damped=False):
            sc = c.sediment.without(drop + (['F 103'] if damped else []))
            if damped:
                sc.add('F 103', 'F 103 2')
            if d:
                sc.add('F 68', 'F 68 %d' % d)
            if same_outlet:
                sc.add('F 263', 'F 263 2 1')
            return sc

        for d in case_maker.DRIVERS:
            if d in flows:
                continue
            control = c.flow.without(['F 68', 'F 263'])
            if d:
                control.add('F 68', 'F 68 %d' % d)
            if same_outlet:
                control.add('F 263', 'F 263 2 1')
            flows[d] = self.flow_stage('f68-%d-flow' % d, control, kind='triple')
            if c.kind == 'sediment' and flows[d].converged():
                seds[d] = self.sediment_stage('f68-%d-sediment' % d, flows[d], sediment_control(d), kind='triple')
        # A bed roughness that alternates from step to step (the log says so)
        # leaves each driver's load on one side of its cycle: the three are
        # compared again with the damping the warning names (F 103 2), and
        # the undamped ratio is kept as a figure of its own.
        if c.kind == 'sediment' and any(checks.roughness_alternated(r) for r in seds.values() if r is not None):
            for d in (1, 3):
                if seds.get(0) is not None and seds.get(d) is not None:
                    checks.driver_loads(seds[0], seds[d], d, self.result.figures, c.discharge,
                                        label='alternating roughness')
            for d in case_maker.DRIVERS:
                if seds.get(d) is not None:
                    seds[d] = self.sediment_stage('f68-%d-damped' % d, flows[d], sediment_control(d, damped=True),
                                                  kind='triple')
        # Each driver's flow against the rough-channel law (a free surface
        # on a straight reach long enough for the flow to develop).
        if c.surface != 'rigid' and c.plan == 'straight' and c.length >= 60 * c.depth and 'inflow' not in c.files:
            for d in case_maker.DRIVERS:
                self.fail(checks.driver_friction(flows[d], d, c, self.result.figures))
        for d in (1, 3):
            if c.kind == 'sediment' and seds.get(0) is not None and seds.get(d) is not None:
                self.fail(checks.driver_loads(seds[0], seds[d], d, self.result.figures, c.discharge))

    def time_steps(self, flow, sed):
        c = self.case
        for label, factor in (('half the step', 0.5), ('double the step', 2.0)):
            control = c.sediment.copy()
            k1 = control.get('K 1').split()
            steps = int(round(int(k1[2]) / factor))
            line = 'K 1 %d' % steps
            if len(k1) > 3:
                line += ' %d' % max(1, int(round(int(k1[3]) / factor)))
            control.set('K 1', line)
            control.set('F 33', 'F 33 %g %d' % (c.dt * factor, c.inner))
            run = self.sediment_stage('dt-%s' % ('half' if factor < 1 else 'double'), flow, control, kind='time step')
            self.fail(checks.time_step(sed, run, '%s (F 33 %g, K 1 %d)' % (label, c.dt * factor, steps), factor,
                                       self.result.figures))

    def damaged(self, runs, d, name, check_kind):
        """Runs the stage that reads the damaged file; `runs` the runs it
        starts from."""
        c = self.case
        stage, fname = d['stage'], d['file']
        control = {'flow': c.flow, 'u': c.flow, 'sediment': getattr(c, 'sediment', None),
                   'wave': getattr(c, 'wave', None)}[stage]
        if fname == 'control':
            source = control.text()
        elif fname == 'timei':
            source = self.timei_text
        elif fname == 'koordina':
            flow = runs.get('flow')
            source = flow.text('koosurf.t') if flow is not None and flow.has('koosurf.t') else None
        else:
            source = c.files.get(fname)
        if source is None:
            return
        # A case whose undamaged control the program refuses (F 413 2 under F
        # 68 3, say) stops before it reads the damaged file: nothing to judge.
        undamaged = runs.get(stage) if stage not in ('flow', 'u') else runs.get('flow', runs.get('start'))
        if (fname != 'control' and undamaged is not None and undamaged.exit != 0
                and 'Error in control file' in case_files.last_line(undamaged.log)):
            return
        made = damage_forms.apply(source, fname, d)
        if made is None:
            return
        text, info = made
        if stage == 'flow':
            files = {'control': control.text(), 'koosurf': c.files['koosurf']}
            files.update(self.extra_files('flow'))
            files[fname] = text
            run = self.run(name, files, kind=check_kind)
        elif stage == 'u':
            flow = runs.get('flow')
            if flow is None or not flow.converged():
                return
            files = {'control': c.flow.letters('UWHX').text(), 'koosurf': c.files['koosurf'], 'koordina': text}
            files.update(self.extra_files('flow again'))
            run = self.run(name, files, [(flow.path('unstruc'), 'unstruc')], kind=check_kind)
        elif stage == 'sediment':
            if runs.get('flow') is None or not runs['flow'].converged():
                return
            run = self.sediment_stage(name, runs['flow'], control, files_override={fname: text}, kind=check_kind)
        else:
            if runs.get('start') is None or not runs['start'].converged():
                return
            run = self.wave_stage(name, runs['start'], control, files_override={fname: text}, kind=check_kind)
        self.fail(checks.refused(run, info))

    def draw_again(self, flow, sed):
        """The flow again on the bed a sediment run left (the guide's
        "compute the flow again", letter R with bedres): the case's sediment
        run made three times as long (at most 180 steps), for a bed that
        moved as far as a user's hours move it, then the flow's control on
        its result.end and bedres.t."""
        c = self.case
        if sed is None or sed.exit != 0 or not flow.converged():
            return
        control = c.sediment.copy()
        k1 = control.get('K 1').split()
        steps = min(3 * c.steps, 180)
        control.set('K 1', 'K 1 %d' % steps + (' %s' % k1[3] if len(k1) > 3 else ''))
        longer = self.sediment_stage('again-sediment', flow, control, kind='chain')
        if longer.exit != 0:
            return
        files = {'control': c.flow.letters('YRWHX').text()}
        files.update(self.extra_files('flow again'))
        copies = [(flow.path('koosurf.t'), 'koosurf'), (longer.path('result.end'), 'result'),
                  (longer.path('bedres.t'), 'bedres')]
        again = self.run('again', files, copies, kind='chain')
        self.fail(checks.flow_again(flow, again))
        if again.converged():
            self.fail(checks.sections(again, 'flow', c.driver, c.discharge, 0, self.result.figures))

    def draw_killed(self, flow, sed):
        """The sediment run killed after half its steps, continued from its
        last series files (P 10), against the run not stopped."""
        c = self.case
        if sed is None or sed.exit != 0:
            return
        every = max(1, c.steps // 4)
        control = c.sediment.copy()
        control.add('P 10', 'P 10 %d' % every)
        # Series m is written at step (m + 1) every - 1: the kill comes after
        # the one past half the steps, a random share of two steps later.
        m = -(-(c.steps // 2 + 1) // every) - 1
        step_time = sed.wall / max(c.steps, 1)
        files = {'control': control.text()}
        files.update(self.extra_files('sediment'))
        copies = [(flow.path('koosurf.t'), 'koosurf'), (flow.path('result.end'), 'result')]
        if c.letter == 'U':
            copies.append((flow.path('unstruc'), 'unstruc'))
        killed = self.run('killed', files, copies, kind='chain', kill_when='result.%04d' % m,
                          kill_delay=2.0 * c.kill_delay * step_time)
        info = {'step': None, 'files': []}
        numbers = sorted(int(p[-4:]) for p in glob.glob(killed.path('result.[0-9][0-9][0-9][0-9]')))
        numbers = [n for n in numbers if killed.has('bedres.%04d' % n)]
        if killed.killed and not numbers:
            info['missing'] = 'no series files (result.NNNN with bedres.NNNN) to continue from'
        if not killed.killed or not numbers:
            self.fail(checks.killed_continued(sed, killed, None, info))
            return
        n = numbers[-1]
        try:
            done = int(round(case_files.result_time(killed.path('result.%04d' % n)) / c.dt))
        except (OSError, ValueError, IndexError, TypeError):
            info['missing'] = '"result.%04d" holds no time on its first line' % n
            self.fail(checks.killed_continued(sed, killed, None, info))
            return
        info['step'] = done
        copies = [(killed.path('koosurf'), 'koosurf'), (killed.path('result.%04d' % n), 'result'),
                  (killed.path('bedres.%04d' % n), 'bedres')]
        info['files'] = ['result.%04d' % n, 'bedres.%04d' % n]
        for pattern, target in (('fracres_%05d.new', 'fracres'), ('fracres.%04d', 'fracres'),
                                ('con2res_%05d.new', 'con2res'), ('con2res.%04d', 'con2res')):
            if killed.has(pattern % n):
                copies.append((killed.path(pattern % n), target))
                info['files'].append(pattern % n)
        if c.letter == 'U':
            copies.append((killed.path('unstruc'), 'unstruc'))
        info['steps'] = c.steps - done
        rest = c.sediment.copy()
        rest.set('K 1', 'K 1 %d' % info['steps'])
        files = {'control': rest.text()}
        files.update(self.extra_files('sediment'))
        continued = self.run('killed-continued', files, copies, kind='chain')
        self.fail(checks.killed_continued(sed, killed, continued, info))

    def draw_letter_u(self, flow):
        """Letter U on the grid letter H wrote, and its continuation, against
        letter Y's."""
        c = self.case
        if not flow.converged():
            self.fail(checks.not_measured(10, flow.name, 'the flow ended %d: no converged flow for letter U to '
                                          'repeat' % flow.exit))
            return
        files = {'control': c.flow.letters('UWHX').text(), 'koosurf': c.files['koosurf']}
        files.update(self.extra_files('flow again'))
        u_run = self.run('u-flow', files, [(flow.path('unstruc'), 'unstruc')], kind='chain')
        files = {'control': c.flow.letters('URWHX').text()}
        files.update(self.extra_files('flow again'))
        copies = [(flow.path('koosurf.t'), 'koosurf'), (flow.path('result.end'), 'result'),
                  (flow.path('unstruc'), 'unstruc')]
        u_cont = self.run('u-continued', files, copies, kind='chain')
        self.fail(checks.letter_u(flow, u_run, self.continued, u_cont, c.surface == 'rigid'))

    def draw_foreign(self, flow):
        """Letter R reading another case's result: written by that case's
        flow (20 iterations, letter M), read by this case's."""
        c = self.case
        other = copy.copy(c)
        variant = c.foreign
        binary = variant.endswith('resultb')
        if variant == 'larger resultb':
            other.nx = c.nx + 4
        elif variant == 'smaller resultb':
            other.nx = max(c.nx - 4, 8)
        else:
            other.length = round(c.length * 1.3, 1)
            other.depth = round(c.depth * 1.1, 3)
        control = c.flow.letters('YWMHX')
        control.set('G 1', 'G 1 %d %d %d 1' % (other.nx + 3, other.ny + 3, other.levels))
        control.set('K 1', 'K 1 20 %d' % c.flow_interval)
        # The other case's own roughness and flow lines (its grid has other
        # columns than this case's files give).
        control = control.without(['G 18', 'F 65', 'F 90', 'F 115'])
        if control.has('F 91'):
            control.set('F 91', 'F 91 %d %d' % case_maker._reference_column(other))
        if binary:
            control.add('F 48', 'F 48 15')
        files = {'control': control.text(), 'koosurf': case_maker._koosurf(other, c.start)}
        if c.plan != 'straight':
            files['geodata'] = case_maker.geodata(other)
        # Twenty iterations make the file: how that short run ends is the
        # sweep's doing, not judged.
        written = self.run('foreign-other', files, kind='chain', judge=False)
        name = 'resultb' if binary else 'result'
        source = 'resultb' if binary else 'result.end'
        if not written.has(source):
            self.fail(checks.not_measured(10, written.name, 'the other case wrote no %s (exit %d: %s)'
                                          % (source, written.exit, case_files.last_line(written.log)[:120])))
            return
        control = c.flow.letters('YRWHX')
        if binary:
            control.add('F 48', 'F 48 15')
        files = {'control': control.text(), 'koosurf': c.files['koosurf']}
        files.update(self.extra_files('flow'))
        reading = self.run('foreign-read', files, [(written.path(source), name)], kind='chain')
        theirs, mine = case_files.grid_cells(written.log), case_files.grid_cells(flow.log)
        cells = '%s cells written, read into a grid of %s' % (theirs[-1] if theirs else '?', mine[0] if mine else '?')
        self.fail(checks.foreign_read(flow, reading, {'file': name, 'what': 'the %s of another case (%s)'
                                                      % (name, variant), 'cells': cells,
                                                      'same counts': variant == 'same size elsewhere'},
                                      c.surface == 'rigid'))

    def draw_debug(self, runs):
        """The main stage again with F 1 D."""
        c = self.case
        if c.kind == 'flow':
            main = runs['flow']
            twin = self.flow_stage('debug', self._with(c.flow, 'F 1', 'F 1 D'), kind='twin')
        elif c.kind == 'sediment':
            main = runs.get('sediment')
            if main is None:
                return
            twin = self.sediment_stage('debug', runs['flow'], self._with(c.sediment, 'F 1', 'F 1 D'), kind='twin')
        else:
            main = runs.get('wave')
            if main is None:
                return
            twin = self.wave_stage('debug', runs['start'], self._with(c.wave, 'F 1', 'F 1 D'), kind='twin')
        self.fail(checks.debug_twin(main, twin))

    def draw_threads(self, flow):
        c = self.case
        twin = self.flow_stage('threads', self._with(c.flow, 'F 206', 'F 206 2'), kind='twin', threads=2)
        self.fail(checks.threads_twin(flow, twin, c.surface == 'rigid'))
        if twin.converged():
            self.fail(checks.sections(twin, 'flow', c.driver, c.discharge, 0, self.result.figures))

    def draw_relax(self, flow, sed):
        c = self.case
        if sed is None:
            return
        control = c.sediment.copy()
        control.set('G 6', 'G 6 1 0 0 1.0 1.0')
        twin = self.sediment_stage('relax-1.0', flow, control, kind='twin')
        try:
            start = case_files.read_grid_points(flow.path('koosurf.t'))
        except (OSError, case_files.FileError) as e:
            self.fail([checks.Failure(13, flow.name, 'koosurf.t not readable: %s' % e)])
            return
        self.fail(checks.relaxation(sed, twin, start, c.sediment_relax))

    @staticmethod
    def _with(control, key, line):
        c = control.copy()
        c.set(key, line)
        return c

    # The seed ------------------------------------------------------------------

    def go(self):
        c = self.case
        if c.kind == 'transient':
            self.go_transient()
        else:
            self.go_steady()
        return self.result

    def go_steady(self):
        c = self.case
        flow = self.flow_stage('flow', c.flow)
        self.check_flow(flow)
        runs = {'flow': flow, 'sediment': None}
        sed = None
        if c.kind == 'sediment' and not flow.converged():
            self.fail(checks.not_measured(4, flow.name, 'the flow ended %d: its sediment run and the checks of it were '
                                          'not made' % flow.exit))
        if c.kind == 'sediment' and flow.converged():
            sed = self.sediment_stage('sediment', flow, c.sediment)
            runs['sediment'] = sed
            try:
                koosurf = case_files.read_grid_points(sed.path('koosurf'))
            except (OSError, case_files.FileError) as e:
                self.fail([checks.Failure(4, 'sediment', 'koosurf not readable: %s' % e)])
                koosurf = None
            if koosurf:
                bed0 = {k: v[2] for k, v in koosurf.items()}
                susp = self.sediment_books(sed, bed0, koosurf, 0.0)
                if sed.exit == 0 and susp is not None:
                    sed2 = self.sediment_continuation(sed)
                    self.fail(checks.continued_sediment(sed, sed2))
                    try:
                        bed1 = {k: v[1] for k, v in case_files.BedResult(sed.path('bedres.t')).points.items()}
                        self.sediment_books(sed2, bed1, koosurf, susp)
                    except (OSError, case_files.FileError, ValueError) as e:
                        self.fail([checks.Failure(4, 'sediment2', 'bedres.t of the first run not readable: %s' % e)])
        if 3 in self.active or 2 in self.active:
            self.twin(runs, c.twin, 'twin')
            self.twin(runs, c.twin2, 'twin2')
        if c.triple and 6 in self.active and flow.converged():
            self.driver_triple(flow, sed)
        if c.timestep and 7 in self.active and sed is not None and sed.exit == 0:
            self.time_steps(flow, sed)
        if c.damage and 9 in self.active:
            self.damaged(runs, c.damage, 'damaged', 'damage')
        self.go_draws(runs)

    def go_draws(self, runs):
        c = self.case
        flow, sed = runs.get('flow'), runs.get('sediment')
        wanted = lambda name: name in c.extra and set(draws.BY_NAME[name].checks) & self.active
        if wanted('again'):
            self.draw_again(flow, sed)
        if wanted('killed'):
            self.draw_killed(flow, sed)
        if wanted('letter-u'):
            self.draw_letter_u(flow)
        if wanted('foreign') and flow is not None:
            self.draw_foreign(flow)
        if wanted('debug'):
            self.draw_debug(runs)
        if wanted('threads') and flow is not None:
            self.draw_threads(flow)
        if wanted('relax') and sed is not None and flow is not None:
            self.draw_relax(flow, sed)
        if wanted('range') and c.range:
            self.damaged(runs, c.range, 'range', 'damage')

    def go_transient(self):
        c = self.case
        start = self.flow_stage('start', c.flow)
        self.check_flow(start)
        runs = {'start': start, 'wave': None, 'flow': start}
        if start.converged():
            self.timei_text = case_maker.timei(c, self.outlet_level(start))
            wave = self.wave_stage('wave', start, c.wave)
            runs['wave'] = wave
            self.fail(checks.water_balance(wave, c, c.wave_steps, c.wave_dt))
            if c.wave_sediment:
                try:
                    koosurf = case_files.read_grid_points(wave.path('koosurf'))
                    bed0 = {k: v[2] for k, v in koosurf.items()}
                    self.sediment_books(wave, bed0, koosurf, 0.0, control=c.wave, dt=c.wave_dt)
                except (OSError, case_files.FileError) as e:
                    self.fail([checks.Failure(4, 'wave', 'koosurf not readable: %s' % e)])
            if 3 in self.active:
                self.twin(runs, c.twin, 'twin')
            if c.damage and 9 in self.active:
                self.damaged(runs, c.damage, 'damaged', 'damage')
            self.go_draws({'flow': start, 'start': start, 'wave': wave})
        else:
            self.fail(checks.not_measured(11, start.name, 'the steady start ended %d: the transient run and its checks '
                                          'were not made' % start.exit))
            if c.damage and c.damage['stage'] == 'flow' and 9 in self.active:
                self.damaged(runs, c.damage, 'damaged', 'damage')

    def outlet_level(self, start):
        points = case_files.read_grid_points(start.path('koosurf.t'))
        last = max(i for i, _ in points)
        levels = [v[3] for (i, j), v in points.items() if i >= last - 1]
        return sum(levels) / len(levels)


def describe(c):
    parts = ['seed %d: %s' % (c.seed, c.kind), c.geometry if c.plan == 'straight' else 'reach, %s' % c.plan,
             '%.0f m x %.1f m' % (c.length, c.width), 'slope %g' % c.slope, 'depth %.2f m' % c.depth,
             'Q %.4g m3/s' % c.discharge, '%d cells' % c.cells, 'F 68 %d' % c.driver, 'start %s' % c.start,
             'surface %s' % c.surface, 'roughness %s' % c.roughness]
    if c.roughness == 'bedrough':
        parts[-1] += ' (%.3g x W 1\'s)' % c.bedrough_factor
    if c.large_lines:
        parts.append('large-case lines')
    if 'vegdata' in c.files:
        parts.append('vegetation')
    if 'inflow' in c.files:
        parts.append('inflow file (%.2f to one side)' % c.inflow_skew)
    if c.kind == 'sediment':
        parts.append('%.2f mm, F 37 %d, F 90 %d, F 84 %d, %s%s, letter %s, F 33 %d %d x %d' % (
            c.grain * 1000, c.f37, c.f90, c.f84, c.feed, ' with inspace' if c.inspace else '', c.letter, c.dt, c.inner,
            c.steps))
        if c.surface_updates_due:
            parts.append('surface updates every %d steps (G 6 %g)' % (c.surface_every, c.sediment_relax))
        if c.bagger:
            parts.append('a dump (F 386 1)')
    if c.kind == 'transient':
        parts.append('%s, %s, F 33 %g %d x %d%s' % (c.wave_setting, 'draining series' if c.series == 'draining'
                                                      else 'wave', c.wave_dt, c.wave_inner, c.wave_steps,
                                                      ', with sand' if c.wave_sediment else ''))
    extra = []
    if c.twin:
        extra.append('twin without %s' % c.twin.label)
    if c.twin2:
        extra.append('twin without %s' % c.twin2.label)
    if c.triple:
        extra.append('driver triple')
    if c.timestep:
        extra.append('half and double step')
    if c.damage:
        extra.append('damage %s in %s' % (c.damage['form'], c.damage['file']))
    for name in ('again', 'killed', 'letter-u', 'debug', 'threads', 'relax'):
        if name in c.extra:
            extra.append({'again': 'flow again on the moved bed', 'killed': 'killed and continued',
                          'letter-u': 'letter U', 'debug': 'F 1 D twin', 'threads': 'two threads',
                          'relax': 'G 6 relaxation 1.0 twin'}[name])
    if 'foreign' in c.extra:
        extra.append('another case\'s result (%s)' % c.foreign)
    if c.range:
        extra.append('%s in %s' % (c.range['form'], c.range['file']))
    if extra:
        parts.append('; '.join(extra))
    return ', '.join(parts)
