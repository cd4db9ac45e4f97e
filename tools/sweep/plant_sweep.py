#!/usr/bin/env python3
"""Planted faults: each patch of tools/sweep/plants/ is a small fault a user
would not see in the log. This command makes one scratch copy of the
repository (a git worktree under the temporary folder) and builds only
kobru_run there, then for each plant applies its patch, rebuilds (only
what the patch touches) and runs the plant's seeds with the planted
program and with the program unplanted, and prints which checks fail with
the plant that pass without it: caught, by those checks, or not caught.

    python3 tools/sweep/plant_sweep.py --jobs 3
    python3 tools/sweep/plant_sweep.py --plants outflow-not-booked --seeds 12,40
    python3 tools/sweep/plant_sweep.py --find --seeds 1-300    # the seeds that meet each plant

The unplanted program is built the same way from the same commit, or given
with --base (a kobru_run of that commit)."""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import case_maker  # noqa: E402
import kobru_sweep  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PLANT_DIR = os.path.join(HERE, 'plants')


def _twin(c, key):
    return any(o is not None and o.keys[0] == key for o in (c.twin, c.twin2))


# The plants: name (the patch plants/<name>.patch), what the fault is, the
# seeds it is run on, and what a seed must draw to meet it (--find).
PLANTS = [
    ('outflow-not-booked', 'the sand that leaves through the outflow is not added to the continuity table and the '
     'step books (SedOutflowMass, FractionOutflowMass in groupDischargesAndOutflow)', '8,21',
     lambda c: c.kind == 'sediment'),
    ('bedrough-unused', 'the bedrough file is read and logged ("Have read N roughness points"), its values not used',
     '6,42,96',
     lambda c: _twin(c, 'file:bedrough')),
    ('bed-change-twice', 'the bed change of a step is applied to the grid twice (bedchange called twice)', '8,21,29',
     lambda c: c.kind == 'sediment'),
    ('con2res-unused', 'letter O reads con2res and then starts from clear water', '8,21,29',
     lambda c: c.kind == 'sediment'),
    ('debug-log-acts', 'the debug log (F 1 D) puts the pressure correction\'s residual in place of the largest one',
     '2,24,27',
     lambda c: 'debug' in c.extra and c.kind != 'transient'),
    ('bed-form-relaxation-ignored', 'F 103 2 computes the relaxed bed-form height and keeps the unrelaxed one',
     '141,183,202',
     lambda c: _twin(c, 'F 103')),
    ('inflow-file-unused', 'the inflow file is read and the inflow spread as without it', '22,25,27',
     lambda c: _twin(c, 'file:inflow')),
    ('f413-sections-ignored', 'F 413 1 does not scale the sections\' fluxes to the discharge', '5,67,75',
     lambda c: _twin(c, 'F 413')),
    ('stored-water-top-layer-left-out', 'the water balance of a transient step leaves the top layer out of the '
     'stored water', '13,15,39',
     lambda c: c.kind == 'transient' and c.wave_setting.startswith('flood wave')),
    ('level-outlet-ignored', 'F 234 4 is read and said, and the outflow keeps its series', '82,83,239',
     lambda c: _twin(c, 'F 234')),
    ('vegetation-drag-left-out', 'the drag of the vegetation (F 115 1) is left out of the velocity equations', '498,516,747',
     lambda c: _twin(c, 'F 115')),
    ('inspace-unused', 'inspace is read and its concentrations not fed', '11,91,105',
     lambda c: _twin(c, 'file:inspace')),
    ('surface-relaxation-ignored', 'the pressure rule\'s update takes the whole move, G 6\'s relaxation ignored', '5,8,54',
     lambda c: 'relax' in c.extra),
]
BY_NAME = {p[0]: p for p in PLANTS}
# Plants of code that the program of 6600c2f does not reach as the sweep
# judges it: its sediment runs make their surface updates at every inner
# iteration, so that G 6's relaxation changes nothing there, plant or not
# (check 13 fails on both). Run only when named; a program whose sediment
# runs relax their updates shows them caught.
WHEN_NAMED = {'surface-relaxation-ignored'}


def parse(argv):
    p = argparse.ArgumentParser(prog='plant_sweep.py', description=__doc__.split('\n\n')[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--repo', default=os.path.abspath(os.path.join(HERE, '..', '..')),
                   help='the repository whose HEAD the plants go into (default: this one)')
    p.add_argument('--plants', help='the plants to run (comma-separated names; default: all)')
    p.add_argument('--seeds', help='the seeds (default: each plant\'s own); with --find, the seeds to look through')
    p.add_argument('--base', help='the unplanted kobru_run (default: built from the same commit)')
    p.add_argument('--jobs', type=int, default=3, help='seeds run at once (and the build\'s jobs, at most 4)')
    p.add_argument('--timeout', type=int, default=1200, help='seconds a single run may take')
    p.add_argument('--keep', help='keep the planted programs and the seeds\' folders under this folder')
    p.add_argument('--find', action='store_true', help='print the seeds that meet each plant, run nothing')
    return p.parse_args(argv)


def checkout(repo, where):
    """A scratch worktree of `repo`'s HEAD at `where`, configured for kobru_run alone."""
    subprocess.run(['git', '-C', repo, 'worktree', 'add', '--detach', '--force', where, 'HEAD'], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(['cmake', '-S', where, '-B', os.path.join(where, 'build'), '-DCMAKE_BUILD_TYPE=Release',
                    '-DKOBRU_TESTS=OFF', '-DKOBRU_GUI=OFF', '-DKOBRU_BENCH=OFF'], check=True, stdout=subprocess.DEVNULL)


def build(where, patch, dest, jobs):
    """kobru_run of the scratch worktree `where` with `patch` applied (none: unplanted), copied to `dest`.
    The patch is taken out again afterwards, so that the next plant rebuilds only what its own patch
    touches (and what this one did)."""
    if patch:
        subprocess.run(['git', '-C', where, 'apply', patch], check=True)
    try:
        subprocess.run(['cmake', '--build', os.path.join(where, 'build'), '-j', str(min(max(jobs, 1), 4)),
                        '--target', 'kobru_run'], check=True, stdout=subprocess.DEVNULL)
    finally:
        if patch:
            subprocess.run(['git', '-C', where, 'apply', '-R', patch], check=True)
    os.makedirs(os.path.dirname(dest), exist_ok=True)
    shutil.copy2(os.path.join(where, 'build', 'kobru_run'), dest)
    return dest


def remove(repo, where):
    subprocess.run(['git', '-C', repo, 'worktree', 'remove', '--force', where], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    shutil.rmtree(where, ignore_errors=True)


def failing(kobru, seeds, jobs, timeout, work):
    """{seed: {check: first failure text}} of the sweep's run of `seeds`."""
    a = kobru_sweep.parse(['--kobru', kobru, '--seeds', seeds, '--timeout', str(timeout), '--keep',
                           os.path.join(work, 'failures'), '--work', work])
    out = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for r in pool.map(lambda s: kobru_sweep.run_seed(a, work, s), a.seed_list):
            found = {}
            for f in r.failures:
                if not f.draw:
                    found.setdefault(f.check, str(f))
            out[r.seed] = found
    return out


def main(argv=None):
    a = parse(sys.argv[1:] if argv is None else argv)
    names = [n.strip() for n in a.plants.split(',')] if a.plants else [p[0] for p in PLANTS
                                                                           if p[0] not in WHEN_NAMED]
    for n in names:
        if n not in BY_NAME:
            print('no plant "%s": %s' % (n, ', '.join(BY_NAME)), file=sys.stderr)
            return 2
    if a.find:
        seeds = kobru_sweep.numbers(a.seeds or '1-300', '--seeds')
        cases = {s: case_maker.make_case(s) for s in seeds}
        for n in names:
            meet = [s for s in seeds if BY_NAME[n][3](cases[s])]
            print('%s: %s' % (n, ' '.join(str(s) for s in meet[:40])))
        return 0
    scratch = a.keep or tempfile.mkdtemp(prefix='kobru-plants-')
    os.makedirs(scratch, exist_ok=True)
    rows = []
    unplanted = {}
    tree = os.path.join(scratch, 'tree')
    try:
        print('building in a scratch worktree %s' % tree, flush=True)
        checkout(a.repo, tree)
        base = a.base or build(tree, None, os.path.join(scratch, 'unplanted', 'kobru_run'), a.jobs)
        for n in names:
            name, what, default_seeds, _ = BY_NAME[n]
            seeds = a.seeds or default_seeds
            if not seeds:
                rows.append((name, '-', 'no seeds', ''))
                continue
            where = os.path.join(scratch, name)
            started = time.monotonic()
            print('%s: building, then seeds %s' % (name, seeds), flush=True)
            try:
                kobru = build(tree, os.path.join(PLANT_DIR, name + '.patch'), os.path.join(where, 'kobru_run'), a.jobs)
            except subprocess.CalledProcessError:
                # The code the patch changes has changed: the plant is to be made again for it.
                rows.append((name, seeds, 'not built', 'the patch does not apply to HEAD or does not build'))
                print('%s: not built (the patch does not apply to HEAD or does not build)' % name, flush=True)
                continue
            planted = failing(kobru, seeds, a.jobs, a.timeout, os.path.join(where, 'sweep'))
            # A seed's unplanted run is the same for every plant that runs it: made once.
            todo = ','.join(str(x) for x in kobru_sweep.numbers(seeds, '--seeds') if x not in unplanted)
            if todo:
                unplanted.update(failing(base, todo, a.jobs, a.timeout, os.path.join(scratch, 'unplanted-sweep')))
            by = {}
            for s, found in planted.items():
                for check, text in found.items():
                    if check not in unplanted.get(s, {}):
                        by.setdefault(check, []).append((s, text))
            caught = 'caught' if by else 'not caught'
            how = '; '.join('check %d (seeds %s)' % (k, ' '.join(str(s) for s, _ in v)) for k, v in sorted(by.items()))
            rows.append((name, seeds, caught, how))
            print('%s: %s %s (%.0f s)' % (name, caught, how, time.monotonic() - started), flush=True)
            for k, v in sorted(by.items()):
                print('    e.g. %s' % v[0][1][:300], flush=True)
    finally:
        remove(a.repo, tree)
        if not a.keep:
            shutil.rmtree(scratch, ignore_errors=True)
    print('\n| plant | seeds | caught | by |')
    print('|---|---|---|---|')
    for row in rows:
        print('| %s | %s | %s | %s |' % row)
    return 0 if all(r[2] == 'caught' for r in rows) else 1


if __name__ == '__main__':
    sys.exit(main())
