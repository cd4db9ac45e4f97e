"""The bands the sweep's checks hold a run to, in one place, each with the
document it comes from. A figure the docs print rounded stands for the
interval it rounds (0.96 to 1.00 is 0.955 to 1.005); nothing here is widened
to let a run pass: a run outside a band is a failure to report, with its
figure, and the band changes only with the docs it comes from.

Each band is (low, high); None leaves that side open."""


def rounded(low, high, digits):
    """The interval a pair of figures printed with `digits` decimals stands for."""
    half = 0.5 * 10 ** -digits
    return (None if low is None else low - half, None if high is None else high + half)


# Check 5: the discharge each cross-section carries, as a share of the
# discharge of the groups (sum of the east-face fluxes of result.end).
SECTIONS = {
    # docs/verification.md, "mass through every cross-section and every cell":
    # a converged flow (criterion 1e-3) carries Q through every section; the
    # criterion is the band.
    ('flow', 0): (0.999, 1.001),
    # docs/limits.md, Bed processes: "The hydrostatic 3D flow (F 68 1) is not
    # held to the discharge: its sections carry 0.96 to 1.00 times it".
    ('flow', 1): rounded(0.96, 1.00, 2),
    # docs/limits.md says nothing of F 68 3's flow; docs/sediment.md (the flow
    # of each step): "1.000 Q under F 68 3" on its own flumes, "0.994 to
    # 1.001" on its reach.
    ('flow', 3): rounded(0.994, 1.001, 3),
    # A sediment run whose last step's flow ended below F 54 (0.002), the
    # criterion the step's flow is judged by: the band is that criterion
    # under F 68 0; docs/limits.md's driver table, "sections, every step
    # (336) | 0.9999 to 1.0001 Q" under F 68 1 and 3 on converged reaches,
    # and docs/sediment.md "1.000 Q under F 68 1 and F 68 3" on its flumes,
    # "0.994 to 1.001" on its reach.
    ('sediment', 0): (0.998, 1.002),
    ('sediment', 1): rounded(0.994, 1.001, 3),
    ('sediment', 3): rounded(0.994, 1.001, 3),
}

# A sediment run whose last step's flow ended above F 54 (the log's end
# line says so; a few inner iterations a step): docs/limits.md, "A step
# whose sections carry less than 0.96 or more than 1.04 of the inflow's
# discharge is named in the log once".
SECTIONS_STEP_WATCH = rounded(0.96, 1.04, 2)

# docs/limits.md: "F 413 1 holds every section at the discharge for the sand
# ... (1.000 on that flume)".
SECTIONS_F413_1 = rounded(1.000, 1.000, 3)

# Check 6: the same case under F 68 1 and 3 against F 68 0 (a sediment case
# on the outlet the three share, F 263 2 1).
# Water level at the inflow line (m, the driver's less F 68 0's):
# docs/limits.md, Bed processes: over the sweep's cases that ran under the
# three drivers (seeds 1 to 2800 and 3401 to 3600, 669 cases), "the inlet
# level of the two drivers ... ran from 49 mm below to 46 mm above F 68 0's"
# (the surface tolerance of the run added above by the check).
INLET_LEVEL = {
    1: rounded(-0.049, 0.046, 3),
    3: rounded(-0.049, 0.046, 3),
}

# Load (sand out of the reach in the sediment run) as a share of F 68 0's.
LOAD_RATIO = {
    # docs/limits.md, Bed processes: over the same cases where F 68 0 let
    # out 10 kg or more (384 cases), "F 68 1 carried 0.90 to 1.39 of F 68
    # 0's sand and F 68 3 0.54 to 2.79".
    1: rounded(0.90, 1.39, 2),
    3: rounded(0.54, 2.79, 2),
}

# Check 4: an independent balance of a sediment run closes within this share
# of the sand the run moved, or the log names the open steps.
BALANCE = 0.001

# Check 7: half and double the time step move the load by less than this.
TIME_STEP = 0.05

# The least load (kg) whose ratios check 7 judges: below it the reach moves
# no sand worth a ratio.
LEAST_LOAD = 1.0

# The least load of F 68 0 (kg) whose drivers' ratio check 6 judges: the
# driver table of docs/limits.md counts its loads where F 68 0 lets out 10
# kg or more (a reach that lets out a kilogram in a run moves its gravel at
# the threshold, where one driver's grain or two make the ratio).
DRIVER_LEAST_LOAD = 10.0

# And the least mean concentration (g/m3, mg/l) of F 68 0's outflow whose
# ratio it judges: ten kilograms are a flume's load but a large river's
# trickle (seed 1354: 27.5 kg in 40 minutes of 32 m3/s, 0.36 g/m3, from a
# reach whose bed moved at its inlet only): the grains of a bed at its
# threshold, whose ratio is no measure of the drivers' transport (there
# F 68 1 moved 0.92 of F 68 0's bed and let out 0.24 of its load).
DRIVER_LEAST_CONCENTRATION = 1.0


def within(value, band):
    low, high = band
    return (low is None or value >= low) and (high is None or value <= high)


def show(band, unit=''):
    low, high = band
    f = lambda v: '%.4g%s' % (v, unit)
    if low is None:
        return 'at most ' + f(high)
    if high is None:
        return 'at least ' + f(low)
    return f(low) + ' to ' + f(high)
