"""The bounds the sweep's checks hold a run to, in one place, each with the
physics or the document it comes from. None is the least or largest figure
of the sweep's own runs: a run outside a bound is a failure to report, with
its figure, and a bound changes only with the physics or the docs it comes
from. A figure the docs print rounded stands for the interval it rounds
(0.96 to 1.00 is 0.955 to 1.005).

Each band is (low, high); None leaves that side open."""


def rounded(low, high, digits):
    """The interval a pair of figures printed with `digits` decimals stands for."""
    half = 0.5 * 10 ** -digits
    return (None if low is None else low - half, None if high is None else high + half)


# The convergence criterion of a steady flow: the largest of the six scaled
# residuals of the "Iter:" lines at 0.001 (docs/running-a-case.md, when a
# run does not converge).
CRITERION = 0.001

# Two converged runs of one free-surface case (check 2's twin, letter U and
# threads in check 10 and 12) settle within the two surface tolerances and
# the head each flow's criterion leaves open: the residuals are the cells'
# momentum defects summed and scaled by the inflow's momentum flux (rho Q U,
# U the mean velocity), so a converged flow may hold CRITERION of that on a
# section, whose water (at most U_max fast) then stands CRITERION U U_max / g
# higher or lower as a head (momentum balance of the section; tiny in a
# flume, a millimetre or so where an island chokes a fast reach).
GRAVITY = 9.81

# Check 2 and 12, two converged free-surface runs of one case: every wet
# grid point within the sum of the two runs' surface tolerances (1 mm, or a
# hundredth of the mean depth; docs/running-a-case.md, convergence with a
# moving water surface: "it bounds the distance of every wet grid point
# from where the updates are going").
SURFACE_TOLERANCE_DEFAULT = 0.001

# Check 10 and 12, two converged rigid-lid runs of one grid: each cell's
# velocity within 1 % of the mean velocity (what the criterion leaves of a
# converged field: tests/physics/test_threaded_forces.cpp, one thread
# against four), the pressure fall along the reach within the criterion
# (tests/flow/test_large_case_settings_flume.cpp holds it to 1e-4).
SAME_VELOCITY = 0.01
SAME_FALL = CRITERION

# Check 10, letter U against letter Y: the continuation of a converged run
# starts converged (its first largest residual below the criterion, as
# letter Y's does; docs/running-a-case.md: "a continuation starts on the
# flow and the surface its run ended on"), and takes as many iterations as
# letter Y's, give or take a tenth or ten.
U_ITERATIONS_SHARE = 0.1
U_ITERATIONS_MORE = 10

# Check 10, a sediment run killed and continued from its last series files
# against the run that was not stopped: every grid point's bed within 1e-6 m
# (docs/running-a-case.md, continuing a run: the worked case continued
# after 60 of 120 steps ends within 1.8e-8 m under every flow loop, the gap
# of the first step's feed; the cases here move their beds as far).
KILLED_BED = 1e-6

# Check 3, a `bedrough` file against W 1's roughness (F 90 1): the fall of
# the reach (the surface's, or the pressure's under a rigid lid) moves with
# the friction slope the rough-channel law gives for the two roughnesses,
# (U / u*)^-2 with U / u* = 5.75 log10(12.2 R / ks) (docs/solver-settings.md,
# the start rule), on the bed's share of the wetted perimeter; the run's own
# depth change takes some of it back (a rougher reach runs deeper, slower):
# at least a fifth of it shows in the fall.
ROUGHNESS_SHOWS = 0.2

# Check 3, an `inflow` file that leans the discharge to one side: the first
# section (one column in) carries at least half the lean the file gives
# (continuity: the water of a face enters its column, and one column's
# length of exchange across cannot even out more than half of it).
INFLOW_SKEW_SHOWS = 0.5

# Check 3, `inspace` (A 1, B with a constant concentration c): the sand the
# table books in is c x Q x 2650 kg/m3 x the run's time, within the digits
# of the table and the file (1 %).
FEED = 0.01

# Check 3, F 103 2: the bed-form height follows its equilibrium at the rate
# sand passes through a dune, from none, which takes hours
# (docs/first-sediment-case.md: 18 mm after two hours where the equilibrium
# stands at 0.125 m): after a sweep run of an hour at most the median bed
# form stands below nine tenths of the twin's without it, where that is a
# millimetre or more.
FORMS_RELAXED = 0.9
FORMS_LEAST = 0.001

# Check 4: an independent balance of a sediment run closes within this share
# of the sand the run moved; a log line naming open steps widens it only by
# the mass it names (the steps it counts times the largest it names).
BALANCE = 0.001
# Check 4: the table's outflow holds at least its last step's, which the
# files give: the outlet cells' concentration (con2res.new) times the water
# they let out (result.end) times 2.65 (F 11) times the step (F 33), within
# the files' digits.
LAST_STEP_OUTFLOW = 0.001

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
# discharge is named in the log once". Where the log says the flow it wrote
# was carried onto the grid the last step's bed change left, a section may
# leave that band by no more than its area changed over the run (the bed
# change and the depth change across it, from bedres.t and koosurf, over
# its area): the water the step's flow carried through it, on a section
# grown or shrunk by that share.
SECTIONS_STEP_WATCH = rounded(0.96, 1.04, 2)

# docs/limits.md: "F 413 1 holds every section at the discharge for the sand
# ... (1.000 on that flume)".
SECTIONS_F413_1 = rounded(1.000, 1.000, 3)

# Check 6, each driver's converged flow against the rough-channel law: the
# energy slope over the middle half of a straight reach, against the one
# the law gives (U / u*)^2 = (5.75 log10(12.2 R / ks))^2 at the mean depth
# there (docs/solver-settings.md, the start rule). The law is the depth mean
# of the log profile the wall laws set (2.5 ln(30 z / ks)) over a wide
# section, 2.5 ln(11 h / ks); the side walls through R and the k-epsilon
# profile move U / u* by up to a quarter either way: 1 / 1.25^2 to 1.25^2.
FRICTION_SLOPE = (0.64, 1.5625)

# Check 6, the sand out of the reach under F 68 1 and 3 against F 68 0's:
# within a factor of 2, the scatter of a transport formula about the data it
# was fitted to (Meyer-Peter and Mueller's and van Rijn's formulas within a
# factor of 2 of their measurements): a driver whose load lies further from
# F 68 0's than the formula's own error does not compute the same river.
LOAD_RATIO = (0.5, 2.0)

# F 68 3 gives every cell of a column the layer's depth-mean velocity (and
# the depth mean of the eddy viscosity): sand that rides near the bed, where
# the 3D flow is slow, goes at the column's mean speed. Its load may exceed
# the formula's factor by what that alone does to F 68 0's own sand: the flux
# of F 68 0's concentration carried at each column's mean velocity over its
# flux at the cells' own (a flux of c(z) u(z) over the depth; seed 34,
# 0.4 mm sand 2.2 m deep: 1.47, the bed cells 6.9 times the column's mean
# concentration). The eddy viscosity's share, which lifts the sand further,
# is not added.
LOAD_RATIO_DEPTH_MEAN_DRIVER = 3

# The least load of F 68 0 (kg) whose drivers' ratio check 6 judges, and the
# least mean concentration (g/m3) of its outflow: a bed at its threshold
# gives up a few grains, whose ratio is no measure of the drivers'
# transport (its figure is the draw's: not measured).
DRIVER_LEAST_LOAD = 10.0
DRIVER_LEAST_CONCENTRATION = 1.0

# Check 7: half and double the time step move the load by less than this
# (docs/first-sediment-case.md: "halving and doubling the time step ... is
# the check of a new case"; the worked case and the gravel reach move by
# 0.2 % and 0.06 % at most). A log line widens it only by what it names:
# the active layer's share of the bed cells it limited (their erosion
# follows the step: times 2 at half the step, a half at double), the
# recirculated sand out of the reach as a share of the sand in suspension
# (it follows the step), the bed roughness's last move from step to step
# (the flow of a step meets the roughness of the step before).
TIME_STEP = 0.05

# The least load (kg) whose ratios check 7 judges: below it the reach moves
# no sand worth a ratio (the draw's: not measured).
LEAST_LOAD = 1.0

# Check 11, a transient run's water balance: the water stored since the
# start (from the levels) against the sum of (in - out) x F 17 over the
# steps, within 0.1 % of the water that came in (docs/unsteady-runs.md:
# within 0.0108 m3 of at most 5.47 m3 stored in the level-outlet wave,
# 0.013 m3 of 11.19 m3 with a prescribed outflow: 0.01 % and 0.03 % of
# what came in).
WATER_BALANCE = 0.001
# A prescribed outflow (the flood-wave setting without the level outlet)
# lets out its series: the faces' outflow within 1 % of it, else the group
# has no wet face left and the run says so and does not end 0
# (docs/running-a-case.md, when a run stops on an error: "discharge group
# 2 ... had no wet face left ...: use the level outlet").
OUTFLOW_SERIES = 0.01

# Check 13, G 6's relaxation in a sediment run: an update moves the surface
# by the relaxation's share of what the flow's pressure asks
# (docs/running-a-case.md: "the fourth relaxes each update (0.3 moves a
# point 30 % of the way)"). The draw makes one update, at the last step, so
# the two runs are asked for the same move and 0.3 stands 0.7 of it from
# where 1.0 puts it; at least half of that shows at the inflow line, where
# it is 5 mm or more (below, the draw's: not measured).
RELAXATION_SHOWS = 0.5
RELAXATION_LEAST = 0.005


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
