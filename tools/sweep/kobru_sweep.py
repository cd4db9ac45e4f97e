#!/usr/bin/env python3
"""The sweep: makes cases from seeds over the options users combine, runs
them with kobru_run as a user would and checks what every run must keep
(tools/sweep/README.md lists the checks). A failing seed is printed with
its check, its folder is kept, and one line repeats it.

    kobru_sweep.py --kobru build/kobru_run --seeds 1-100 --jobs 3
"""

import argparse
import concurrent.futures
import os
import shlex
import shutil
import sys
import tempfile
import time

# The sweep's modules beside it; no bytecode left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import case_maker  # noqa: E402
import checks  # noqa: E402
import draws  # noqa: E402
import sweep_seed  # noqa: E402

ALL_CHECKS = checks.ALL_CHECKS


def numbers(text, what):
    """'1-5,9' -> [1, 2, 3, 4, 5, 9]."""
    out = []
    for part in text.split(','):
        part = part.strip()
        if not part:
            continue
        try:
            if '-' in part[1:]:
                a, b = part.split('-', 1) if not part.startswith('-') else (part, part)
                out.extend(range(int(a), int(b) + 1))
            else:
                out.append(int(part))
        except ValueError:
            raise argparse.ArgumentTypeError('%s: "%s" is not a number or a range A-B' % (what, part))
    return out


def parse(argv):
    p = argparse.ArgumentParser(prog='kobru_sweep.py', description=__doc__.split('\n\n')[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--kobru', required=True, help='the kobru_run to test')
    p.add_argument('--seeds', default='1-10', help='seeds: A-B, a list, or both (1-50,77)')
    p.add_argument('--repeat', type=int, metavar='SEED', help='run one seed, printing every run (the line a failure prints)')
    p.add_argument('--jobs', type=int, default=1, help='seeds run at once; each run takes one core')
    p.add_argument('--keep', default='sweep-failures', help='where the folders of failing seeds are kept')
    p.add_argument('--work', help='where the seeds run (default: a temporary folder, removed at the end)')
    p.add_argument('--kind', help='draw only these kinds: flow, sediment, transient (comma-separated)')
    p.add_argument('--driver', help='draw only these flow drivers F 68: 0, 1, 3 (comma-separated)')
    p.add_argument('--damage', choices=('on', 'off'), help='on: every seed damages a value; off: none does')
    p.add_argument('--checks', default='1-13', help='the checks that count (1-13); the runs of checks left out are not made')
    p.add_argument('--draws', help='draw only these extra runs (comma-separated names of the table of draws: %s)'
                   % ', '.join(d.name for d in draws.DRAWS))
    p.add_argument('--small', action='store_true', help='draw no large grid (up to about 20,000 cells)')
    p.add_argument('--timeout', type=int, default=1200, help='seconds a single run may take')
    p.add_argument('--describe', action='store_true', help='print the cases of the seeds without running them')
    p.add_argument('--figures', help='append the measured figures of the checks to this file')
    a = p.parse_args(argv)
    filters = {}
    if a.kind:
        kinds = {k.strip() for k in a.kind.split(',') if k.strip()}
        if not kinds <= set(case_maker.KINDS):
            p.error('--kind takes flow, sediment, transient')
        filters['kind'] = kinds
    if a.driver:
        drivers = set(numbers(a.driver, '--driver'))
        if not drivers <= set(case_maker.DRIVERS):
            p.error('--driver takes 0, 1, 3')
        filters['driver'] = drivers
    if a.damage:
        filters['damage'] = a.damage == 'on'
    if a.small:
        filters['large'] = False
    if a.draws is not None:
        names = {n.strip() for n in a.draws.split(',') if n.strip()}
        if not names <= set(draws.BY_NAME):
            p.error('--draws takes names of the table of draws: %s' % ', '.join(draws.BY_NAME))
        filters['draws'] = names
    a.filters = filters
    a.active = set(numbers(a.checks, '--checks'))
    if not a.active <= ALL_CHECKS:
        p.error('--checks takes numbers 1 to 13')
    a.seed_list = [a.repeat] if a.repeat is not None else numbers(a.seeds, '--seeds')
    a.kobru = os.path.abspath(a.kobru)
    if not a.describe and not os.access(a.kobru, os.X_OK):
        p.error('--kobru: %s is not an executable' % a.kobru)
    return a


def repeat_line(a, seed):
    """The one line that runs a seed again, with the filters that drew it."""
    words = [sys.executable, os.path.abspath(__file__), '--kobru', a.kobru, '--repeat', str(seed)]
    if a.kind:
        words += ['--kind', a.kind]
    if a.driver:
        words += ['--driver', a.driver]
    if a.damage:
        words += ['--damage', a.damage]
    if a.small:
        words += ['--small']
    if a.draws is not None:
        words += ['--draws', a.draws]
    if a.checks != '1-13':
        words += ['--checks', a.checks]
    words += ['--keep', os.path.abspath(a.keep)]
    return ' '.join(shlex.quote(w) for w in words)


def run_seed(a, work, seed):
    case = case_maker.make_case(seed, a.filters)
    verbose = a.repeat is not None
    if verbose:
        print(sweep_seed.describe(case), flush=True)
    started = time.monotonic()
    try:
        result = sweep_seed.SeedRun(case, a.kobru, work, a.timeout, a.active, verbose).go()
    except Exception as e:  # a fault of the sweep itself is a failure to look at too
        result = sweep_seed.SeedResult(seed)
        result.folder = os.path.join(work, 'seed-%d' % seed)
        result.failures.append(sweep_seed.checks.Failure(0, 'sweep', 'the sweep stopped: %s: %s'
                                                         % (type(e).__name__, e)))
    result.wall = time.monotonic() - started
    result.description = sweep_seed.describe(case)
    kept = None
    if result.failures and result.folder and os.path.isdir(result.folder):
        kept = os.path.join(os.path.abspath(a.keep), 'seed-%d' % seed)
        if os.path.exists(kept):
            shutil.rmtree(kept)
        os.makedirs(os.path.dirname(kept), exist_ok=True)
        shutil.copytree(result.folder, kept)
        with open(os.path.join(kept, 'CASE'), 'w') as f:
            f.write(result.description + '\n')
            for failure in result.failures:
                f.write(str(failure) + '\n')
            f.write('repeat: ' + repeat_line(a, seed) + '\n')
    result.kept = kept
    if result.folder and os.path.isdir(result.folder) and not verbose:
        shutil.rmtree(result.folder, ignore_errors=True)
    return result


def report(a, result):
    cpu = sum(result.times.values())
    if not result.failures:
        print('seed %d: pass (%d runs, %.0f s CPU) %s' % (result.seed, result.runs, cpu, result.description), flush=True)
        return
    lines = ['seed %d: FAIL (%d runs, %.0f s CPU) %s' % (result.seed, result.runs, cpu, result.description)]
    for f in result.failures:
        lines.append('  ' + str(f))
    if result.kept:
        lines.append('  kept in ' + result.kept)
    lines.append('  repeat: ' + repeat_line(a, result.seed))
    print('\n'.join(lines), flush=True)


def summary(a, results, wall):
    by_check = {}
    for r in results:
        for check in sorted({(f.check, f.draw) for f in r.failures}):
            by_check.setdefault(check, []).append(r.seed)
    failed = [r for r in results if r.failures]
    print('\n%d seeds, %d passed, %d failed, %.0f s' % (len(results), len(results) - len(failed), len(failed), wall))
    for check, draw in sorted(by_check):
        seeds = by_check[(check, draw)]
        shown = ' '.join(str(s) for s in seeds[:30]) + (' ...' if len(seeds) > 30 else '')
        name = 'the sweep itself' if check == 0 else 'check %d' % check
        if draw:
            name = 'the draw (a figure check %d could not measure)' % check
        print('  %s: %d seeds (%s)' % (name, len(seeds), shown))
    times = {}
    for r in results:
        for k, v in r.times.items():
            times[k] = times.get(k, 0.0) + v
    total = sum(times.values())
    if total > 0:
        print('CPU time of the runs: %.0f s; ' % total + ', '.join(
            '%s %.0f %%' % (k, 100 * v / total) for k, v in sorted(times.items(), key=lambda kv: -kv[1])))
    figures = {}
    for r in results:
        for name, key, value in r.figures:
            figures.setdefault((name, key), []).append((value, r.seed))
    if figures:
        print('Figures of the bands (count, least and largest with their seeds):')
    for (name, key), values in sorted(figures.items()):
        low, high = min(values), max(values)
        seeds = len({s for _, s in values})
        print('  %s, %s: %d in %d seeds, %.5g (seed %d) to %.5g (seed %d)'
              % (name, key, len(values), seeds, low[0], low[1], high[0], high[1]))
    if a.figures:
        with open(a.figures, 'a') as f:
            for r in results:
                for name, key, value in r.figures:
                    f.write('%d\t%s\t%s\t%.6g\n' % (r.seed, name, key, value))


def main(argv=None):
    a = parse(sys.argv[1:] if argv is None else argv)
    if a.describe:
        for seed in a.seed_list:
            print(sweep_seed.describe(case_maker.make_case(seed, a.filters)))
        return 0
    own_work = a.work is None
    work = tempfile.mkdtemp(prefix='kobru-sweep-') if own_work else os.path.abspath(a.work)
    os.makedirs(work, exist_ok=True)
    started = time.monotonic()
    results = []
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
            futures = [pool.submit(run_seed, a, work, s) for s in a.seed_list]
            for fut in concurrent.futures.as_completed(futures):
                r = fut.result()
                report(a, r)
                results.append(r)
    finally:
        if own_work and a.repeat is None:
            shutil.rmtree(work, ignore_errors=True)
    results.sort(key=lambda r: r.seed)
    summary(a, results, time.monotonic() - started)
    if a.repeat is not None:
        print('the runs of seed %d are in %s' % (a.repeat, os.path.join(work, 'seed-%d' % a.repeat)))
    return 1 if any(r.failures for r in results) else 0


if __name__ == '__main__':
    sys.exit(main())
