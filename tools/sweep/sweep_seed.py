"""Runs one seed's case through its stages as a user would, each stage in a
folder of its own under the seed's folder, and applies the checks:

  flow        the flow stage (letters YWHX): check 1, 5 (converged), 8
  continued   its continuation from koosurf.t and result.end: check 2
  sediment    the sediment run on the flow's koosurf.t and result.end
              (letters YROSHX or UROSHX): checks 1, 4, 5, 8
  sediment2   its continuation from result.end, bedres.t, con2res.new and
              fracres.new: checks 1, 4, 5, 8
  start, wave a transient case: the steady start (YWHX) and the wave on
              its koosurf.t and result.end: checks 1, 8
  twin-*      the stage of one option the sweep added, without it: check 3
              (and 2 for a setting of the surface method)
  f68-*       the flow (and sediment) stage under the two other drivers
              (f68-*-damped: the sediment stage again with F 103 2 where a
              bed roughness alternated): check 6
  dt-half, dt-double  the sediment stage at half and double the step:
              check 7
  damaged     the stage that reads the damaged file: check 9
"""

import os
import shutil

import case_files
import case_maker
import checks
import damage as damage_forms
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

    def run(self, name, files, copies=(), kind=None):
        folder = os.path.join(self.root, name)
        runner.prepare(folder, files, copies)
        before = set(os.listdir(folder))
        r = runner.run(self.kobru, name, folder, self.timeout)
        self.result.runs += 1
        kind = kind or name
        self.result.times[kind] = self.result.times.get(kind, 0.0) + r.cpu
        if self.verbose:
            print('  %-16s exit %3s  %6.1f s  %s' % (name, r.exit, r.cpu, case_files.last_line(r.log)[:90]), flush=True)
        if r.timed_out:
            self.fail([checks.Failure(8, name, 'did not end within %d s' % self.timeout)])
        self.fail(checks.finite_numbers(r))
        self.fail(checks.says_why(r, before))
        r.before = before
        return r

    def extra_files(self, stage, without=()):
        """The case's own files a stage reads besides control and koosurf."""
        c = self.case
        names = ['bedrough', 'inflow'] if stage in ('flow', 'start') else ['bedrough', 'cyclic']
        return {n: c.files[n] for n in names if n in c.files and 'file:' + n not in without}

    # Stages ----------------------------------------------------------------

    def flow_stage(self, name, control, without=(), koosurf=None, kind=None):
        files = {'control': control.text(), 'koosurf': koosurf or self.case.files['koosurf']}
        files.update(self.extra_files('flow', without))
        return self.run(name, files, kind=kind or 'flow')

    def continuation(self, flow):
        control = self.case.flow.copy()
        control.set('F 2', 'F 2 YRWHX')
        files = {'control': control.text()}
        files.update(self.extra_files('flow'))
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

    # The checks' own runs ----------------------------------------------------

    def check_flow(self, flow):
        c = self.case
        if flow.converged():
            self.fail(checks.sections(flow, 'flow', c.driver, c.discharge, 0, self.result.figures))
            if 2 in self.active:
                cont = self.continuation(flow)
                self.fail(checks.settled(flow, cont))

    def sediment_books(self, sed, bed_before, plan, suspended_before):
        c = self.case
        if sed.exit not in (0, 3):
            return None
        solid = 0.5
        line = c.sediment.get('F 26')
        if line:
            solid = float(line.split()[2])
        found, susp = checks.books(sed, plan, bed_before, suspended_before, solid, 2650.0, self.result.figures,
                                   c.driver)
        self.fail(found)
        self.fail(checks.surface_updates(sed, checks.updates_due(c.sediment.text())))
        if sed.exit == 0:
            f413 = c.sediment.get('F 413')
            self.fail(checks.sections(sed, 'sediment', c.driver, c.discharge, int(f413.split()[2]) if f413 else 0,
                                      self.result.figures))
        return susp

    def twin(self, main_runs):
        c = self.case
        o = c.twin
        if o is None or o.stage not in main_runs or main_runs[o.stage] is None:
            return
        main = main_runs[o.stage]
        keys = [k for k in o.keys if not k.startswith('file:')]
        if o.stage == 'flow':
            twin = self.flow_stage('twin-flow', c.flow.without(keys), without=o.keys, kind='twin')
        elif o.stage == 'sediment':
            twin = self.sediment_stage('twin-sediment', main_runs['flow'], c.sediment.without(keys), without=o.keys,
                                       kind='twin')
        else:
            twin = self.wave_stage('twin-wave', main_runs['start'], c.wave.without(keys), kind='twin')
        self.fail(checks.not_silent(main, twin, o))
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
        # leaves each driver's load on one side of its cycle, which side by
        # the count of steps and how far the driver's shear answers the
        # roughness: no driver's load is then the river's to compare. The
        # three are compared again with the damping the warning names (F 103
        # 2), and the undamped ratio is kept as a figure of its own.
        if c.kind == 'sediment' and any(checks.roughness_alternated(r) for r in seds.values() if r is not None):
            for d in (1, 3):
                if seds.get(0) is not None and seds.get(d) is not None:
                    checks.driver_loads(seds[0], seds[d], d, self.result.figures, c.discharge,
                                        label='alternating roughness')
            for d in case_maker.DRIVERS:
                if seds.get(d) is not None:
                    seds[d] = self.sediment_stage('f68-%d-damped' % d, flows[d], sediment_control(d, damped=True),
                                                  kind='triple')
        for d in (1, 3):
            self.fail(checks.driver_surfaces(flows[0], flows[d], d, self.result.figures))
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
            self.fail(checks.time_step(sed, run, '%s (F 33 %g, K 1 %d)' % (label, c.dt * factor, steps),
                                       self.result.figures))

    def damaged(self, inputs):
        """Runs the stage that reads the damaged file; `inputs` the runs it
        starts from."""
        c = self.case
        d = c.damage
        stage, name = d['stage'], d['file']
        if stage == 'flow':
            control = c.flow
        elif stage == 'sediment':
            control = c.sediment
        else:
            control = c.wave
        if name == 'control':
            source = control.text()
        elif name == 'timei':
            source = self.timei_text
        else:
            source = c.files.get(name)
        if source is None:
            return
        # A case whose undamaged control the program refuses (F 413 2 under F
        # 68 3, say) stops before it reads the damaged file: nothing to judge.
        undamaged = inputs.get(stage) if stage != 'flow' else inputs.get('flow', inputs.get('start'))
        if (name != 'control' and undamaged is not None and undamaged.exit != 0
                and 'Error in control file' in case_files.last_line(undamaged.log)):
            return
        made = damage_forms.apply(source, name, d)
        if made is None:
            return
        text, info = made
        if stage == 'flow':
            files = {'control': control.text(), 'koosurf': c.files['koosurf']}
            files.update(self.extra_files('flow'))
            files[name] = text
            run = self.run('damaged', files, kind='damage')
        elif stage == 'sediment':
            if inputs.get('flow') is None or not inputs['flow'].converged():
                return
            run = self.sediment_stage('damaged', inputs['flow'], control, files_override={name: text}, kind='damage')
        else:
            if inputs.get('start') is None or not inputs['start'].converged():
                return
            run = self.wave_stage('damaged', inputs['start'], control, files_override={name: text}, kind='damage')
        self.fail(checks.refused(run, info))

    # Transient -----------------------------------------------------------------

    def outlet_level(self, start):
        points = case_files.read_grid_points(start.path('koosurf.t'))
        last = max(i for i, _ in points)
        levels = [v[3] for (i, j), v in points.items() if i >= last - 1]
        return sum(levels) / len(levels)

    def wave_stage(self, name, start, control, files_override=None, kind=None):
        files = {'control': control.text(), 'timei': self.timei_text}
        if files_override:
            files.update(files_override)
        copies = [(start.path('koosurf.t'), 'koosurf'), (start.path('result.end'), 'result')]
        return self.run(name, files, copies, kind=kind or 'wave')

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
            self.twin(runs)
        if c.triple and 6 in self.active and flow.converged():
            self.driver_triple(flow, sed)
        if c.timestep and 7 in self.active and sed is not None and sed.exit == 0:
            self.time_steps(flow, sed)
        if c.damage and 9 in self.active:
            self.damaged(runs)

    def go_transient(self):
        c = self.case
        start = self.flow_stage('start', c.flow)
        self.check_flow(start)
        runs = {'start': start, 'wave': None}
        if start.converged():
            self.timei_text = case_maker.timei(c, self.outlet_level(start))
            wave = self.wave_stage('wave', start, c.wave)
            runs['wave'] = wave
            if 3 in self.active:
                self.twin(runs)
            if c.damage and 9 in self.active:
                self.damaged(runs)
        elif c.damage and c.damage['stage'] == 'flow' and 9 in self.active:
            self.damaged(runs)


def describe(c):
    parts = ['seed %d: %s' % (c.seed, c.kind), c.geometry, '%.0f m x %.1f m' % (c.length, c.width),
             'slope %g' % c.slope, 'depth %.2f m' % c.depth, 'Q %.4g m3/s' % c.discharge,
             '%d cells' % c.cells, 'F 68 %d' % c.driver, 'start %s' % c.start, 'surface %s' % c.surface,
             'roughness %s' % c.roughness]
    if c.kind == 'sediment':
        parts.append('%.2f mm, F 37 %d, F 90 %d, F 84 %d, %s, letter %s, F 33 %d %d x %d' % (
            c.grain * 1000, c.f37, c.f90, c.f84, c.feed, c.letter, c.dt, c.inner, c.steps))
    if c.kind == 'transient':
        parts.append('%s, F 33 %g %d x %d' % (c.wave_setting, c.wave_dt, c.wave_inner, c.wave_steps))
    extra = []
    if c.twin:
        extra.append('twin without %s' % c.twin.label)
    if c.triple:
        extra.append('driver triple')
    if c.timestep:
        extra.append('half and double step')
    if c.damage:
        extra.append('damage %s in %s' % (c.damage['form'], c.damage['file']))
    if extra:
        parts.append('; '.join(extra))
    return ', '.join(parts)
