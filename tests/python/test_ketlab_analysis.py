"""kelvara.ketlab's distribution measures: Hellinger distance and fidelity,
discrete and continuous KL divergence, against the formulas computed here;
overload choice, untouched arguments, callables and the core's refusals."""
import math

import numpy as np
import pytest
from numpy.testing import assert_allclose

from kelvara import ketlab


def random_distribution(rng, n):
    p = rng.uniform(0, 1, n)
    return p / p.sum()


def hellinger(p, q):
    keys = set(p) | set(q)
    total = sum((math.sqrt(p.get(k, 0)) - math.sqrt(q.get(k, 0))) ** 2 for k in keys)
    return math.sqrt(total) / math.sqrt(2)


def test_hellinger_distance_and_fidelity_match_the_formula(rng):
    for n in [1, 2, 5, 16]:
        p = dict(enumerate(random_distribution(rng, n)))
        q = dict(enumerate(random_distribution(rng, n + 2)))  # outcomes p lacks
        p_text = {format(k, "05b"): v for k, v in p.items()}
        q_text = {format(k, "05b"): v for k, v in q.items()}
        h = hellinger(p, q)
        for a, b in [(p, q), (p_text, q_text)]:
            before = (dict(a), dict(b))
            assert_allclose(ketlab.hellinger_distance(a, b), h, rtol=1e-12)
            assert_allclose(ketlab.hellinger_fidelity(p=a, q=b), (1 - h * h) ** 2, rtol=1e-12)
            assert (a, b) == before  # the caller's dicts are not normalised or erased


def test_hellinger_edge_cases():
    same = {0: 0.5, 1: 0.5}
    assert ketlab.hellinger_distance(same, dict(same)) == 0.0
    assert ketlab.hellinger_fidelity(same, dict(same)) == 1.0
    assert ketlab.hellinger_distance({"0": 1.0}, {"1": 1.0}) == 1.0
    assert ketlab.hellinger_distance({0: 1}, {0: 1}) == 0.0  # integer values convert
    assert ketlab.hellinger_distance({b"00": 1.0}, {"00": 1.0}) == 0.0
    with pytest.raises(TypeError):
        ketlab.hellinger_distance({0: 1.0}, {"0": 1.0})
    with pytest.raises(TypeError):
        ketlab.hellinger_distance({0: 1.0, "1": 0.0}, {0: 1.0})
    with pytest.raises(TypeError):
        ketlab.hellinger_fidelity({0: "a"}, {0: 1.0})


def test_help_lists_both_hellinger_overloads_integer_keys_first():
    lines = ketlab.hellinger_distance.__doc__.split("\n")
    signatures = [line for line in lines if line[:3] in ("1. ", "2. ")]
    assert signatures == [
        "1. hellinger_distance(p: dict[int, float], q: dict[int, float]) -> float",
        "2. hellinger_distance(p: dict[str, float], q: dict[str, float]) -> float"]


def test_discrete_kl_divergence_matches_the_formula(rng):
    p, q = random_distribution(rng, 8), random_distribution(rng, 8)
    expected = float(np.sum(p * np.log(p / q)))
    assert_allclose(ketlab.KL_divergence(list(p), list(q)), expected, rtol=1e-12)
    assert_allclose(ketlab.KL_divergence(p, q), expected, rtol=1e-12)  # arrays are sequences
    assert ketlab.KL_divergence([0.5, 0.5], [0.5, 0.5]) == 0.0
    assert ketlab.KL_divergence(p=[0.5, 0.5], q=[0.5, 0.5]) == 0.0
    assert ketlab.KL_divergence([1, 0], [0.5, 0.5]) == pytest.approx(math.log(2))


def test_continuous_kl_divergence_is_the_left_riemann_sum():
    p, q = gauss(0.0, 1.0), gauss(0.5, 1.5)
    dx = 1e-3
    xs = -6 + dx * np.arange(12000)
    pv = np.exp(-xs**2 / 2) / np.sqrt(2 * np.pi)
    qv = np.exp(-((xs - 0.5) ** 2) / (2 * 1.5**2)) / (1.5 * np.sqrt(2 * np.pi))
    expected = float(np.sum(pv * np.log(pv / qv)) * dx)
    assert_allclose(ketlab.KL_divergence(p, q, -6.0, 6.0, dx), expected, rtol=1e-6)
    assert_allclose(ketlab.KL_divergence(p_pdf=p, q_pdf=q, x_start=-6, x_end=6, dx=dx), expected,
                    rtol=1e-6)

    calls = []

    def one(x):
        calls.append(x)
        return 1

    assert ketlab.KL_divergence(one, one, 0.0, 1.0) == 0.0
    assert 2 * 9999 <= len(calls) <= 2 * 10001  # both densities, the default step 1e-4
    calls.clear()
    assert ketlab.KL_divergence(one, one, 1.0, 1.0) == 0.0 and calls == []


def test_callable_failures_reach_the_caller():
    def fails(x):
        raise ValueError("no density here")

    with pytest.raises(ValueError, match="no density here"):
        ketlab.KL_divergence(fails, lambda x: 1.0, 0.0, 1.0)
    with pytest.raises(RuntimeError):
        ketlab.KL_divergence(lambda x: "a", lambda x: 1.0, 0.0, 1.0)
    # None is no density, whatever the range (an empty one calls nothing).
    for args in [(None, lambda x: 1.0, 0.0, 1.0), (None, lambda x: 1.0, 1.0, 0.0)]:
        with pytest.raises(TypeError, match=r"^KL_divergence\(\): p_pdf must be callable, not None$"):
            ketlab.KL_divergence(*args)
    with pytest.raises(TypeError, match=r"^KL_divergence\(\): q_pdf must be callable, not None$"):
        ketlab.KL_divergence(q_pdf=None, p_pdf=lambda x: 1.0, x_start=0.0, x_end=1.0)
    with pytest.raises(TypeError, match="incompatible function arguments"):
        ketlab.KL_divergence(3.0, lambda x: 1.0, 0.0, 1.0)


def gauss(mu, s):
    return lambda x: math.exp(-((x - mu) ** 2) / (2 * s * s)) / (s * math.sqrt(2 * math.pi))


def test_continuous_kl_divergence_approaches_the_integral():
    # KL(N(m1, s1) || N(m2, s2)) = ln(s2 / s1) + (s1^2 + (m1 - m2)^2) / (2 s2^2) - 1/2,
    # the value scipy.integrate.quad gives for it; the left sum over [-12, 12)
    # with dx = 1e-3 lies well within 1e-8 of it.
    for (m1, s1), (m2, s2) in [((0.0, 1.0), (0.5, 1.5)), ((1.0, 0.5), (-1.0, 2.0)), ((0.3, 1.0), (0.3, 1.0))]:
        exact = math.log(s2 / s1) + (s1**2 + (m1 - m2) ** 2) / (2 * s2**2) - 0.5
        assert ketlab.KL_divergence(gauss(m1, s1), gauss(m2, s2), -12.0, 12.0, 1e-3) == \
            pytest.approx(exact, abs=1e-8)


def test_continuous_kl_divergence_is_infinite_where_q_excludes_the_density_of_p():
    # p uniform on [0, 1), q uniform on [0, 0.5): p ln(p / 0) = inf on [0.5, 1),
    # as the discrete form and scipy.stats.entropy give; the reverse is ln 2.
    p = lambda x: 1.0 if 0 <= x < 1 else 0.0  # noqa: E731
    q = lambda x: 2.0 if 0 <= x < 0.5 else 0.0  # noqa: E731
    assert ketlab.KL_divergence(p, q, 0.0, 1.0, 0.25) == math.inf
    assert ketlab.KL_divergence(q, p, 0.0, 1.0, 0.25) == pytest.approx(math.log(2), rel=1e-15)
    assert ketlab.KL_divergence(q, q, 0.0, 1.0, 0.25) == 0.0
    # Only grid points count: here q vanishes between them alone.
    gap = lambda x: 0.0 if 0.1 < x < 0.2 else 1.0  # noqa: E731
    assert ketlab.KL_divergence(lambda x: 1.0, gap, 0.0, 1.0, 0.25) == 0.0


def test_kl_divergence_is_infinite_where_q_excludes_an_outcome_of_p():
    # p ln(p / 0) = inf for p > 0, as scipy.stats.entropy(p, q) gives; the sums
    # are still checked first.
    for p, q in [([0.5, 0.5], [1.0, 0.0]), ([0.2, 0.3, 0.5], [0.5, 0.5, 0.0]),
                 ([1.0, 0.0], [0.0, 1.0])]:
        assert ketlab.KL_divergence(p, q) == math.inf
    with pytest.raises(RuntimeError, match="values'sum of p is not 1"):
        ketlab.KL_divergence([0.5, 0.6], [1.0, 0.0])
    with pytest.raises(RuntimeError, match="values'sum of q is not 1"):
        ketlab.KL_divergence([0.5, 0.5], [0.9, 0.0])


KL_HEAD = "Error:\n\t<Code Pos> Analysis KL_divergence\n"


@pytest.mark.parametrize("call,text", [
    (lambda: ketlab.KL_divergence([], [0.5, 0.5]),
     KL_HEAD + "\t<Request> Probability values'sum should be 1\n"
     "\t<Problem> Here, the probability values'sum of p is not 1 using +- 1e-6 as tolerance \n"),
    (lambda: ketlab.KL_divergence([0.5, -0.5, 1], [0.5, 0.25, 0.25]),
     KL_HEAD + "\t<Request> Probability values should not be negative\n"
     "\t<Problem> Here, the 1th probability value of p is negative\n"),
    (lambda: ketlab.KL_divergence([0.5, 0.5], [0.5]),
     KL_HEAD + "\t<Request> q should hold a probability for every outcome of p\n"
     "\t<Problem> Here, q is shorter than p\n"),
    (lambda: ketlab.KL_divergence(lambda x: 1.0, lambda x: 1.0, 0.0, 1.0, 0.0),
     KL_HEAD + "\t<Request> The step dx should be finite and positive\n\t<Problem> Here, it is not\n"),
    (lambda: ketlab.KL_divergence(lambda x: 1.0, lambda x: 1.0, 0.0, 1.0, -1e-3),
     KL_HEAD + "\t<Request> The step dx should be finite and positive\n\t<Problem> Here, it is not\n"),
    (lambda: ketlab.KL_divergence(lambda x: 1.0, lambda x: 1.0, 0.0, 1.0, math.nan),
     KL_HEAD + "\t<Request> The step dx should be finite and positive\n\t<Problem> Here, it is not\n"),
    (lambda: ketlab.KL_divergence(lambda x: 1.0, lambda x: 1.0, 0.0, math.inf),
     KL_HEAD + "\t<Request> x_start and x_end should be finite\n\t<Problem> Here, one of them is not\n"),
    (lambda: ketlab.KL_divergence(lambda x: 1.0, lambda x: 1.0, 1e300, 2e300, 1.0),
     KL_HEAD + "\t<Request> The step dx should move x forward\n\t<Problem> Here, x + dx == x\n"),
    (lambda: ketlab.KL_divergence(lambda x: math.nan if x == 0.5 else 1.0, lambda x: 1.0, 0.0, 1.0, 0.25),
     KL_HEAD + "\t<Request> Probability density values should be finite numbers\n"
     "\t<Problem> Here, the density p_pdf gives nan at x = 0.5\n"),
    (lambda: ketlab.KL_divergence(lambda x: 1.0, lambda x: math.inf if x > 0.7 else 1.0, 0.0, 1.0, 0.25),
     KL_HEAD + "\t<Request> Probability density values should be finite numbers\n"
     "\t<Problem> Here, the density q_pdf gives inf at x = 0.75\n"),
    (lambda: ketlab.KL_divergence(lambda x: 1.0, lambda x: -math.inf, 0.1, 1.0),
     KL_HEAD + "\t<Request> Probability density values should be finite numbers\n"
     "\t<Problem> Here, the density q_pdf gives -inf at x = 0.1\n"),
    (lambda: ketlab.KL_divergence(lambda x: -x, lambda x: 1.0, 0.0, 1.0),
     KL_HEAD + "\t<Request> Probability values should not be negative\n"
     "\t<Problem> Here, generate a negative probability value by probability density function p \n"),
    (lambda: ketlab.hellinger_distance({0: 0.5}, {0: 1.0}),
     "Error:\n\t<Code Pos> Analysis hellinger_distance\n"
     "\t<Request> Probability values'sum should be 1\n"
     "\t<Problem> Here, the probability values'sum of p is not 1 using +- 1e-6 as tolerance \n"),
    (lambda: ketlab.hellinger_fidelity({}, {}),
     "Error:\n\t<Code Pos> Analysis hellinger_distance\n"
     "\t<Request> Probability values'sum should be 1\n"
     "\t<Problem> Here, the probability values'sum of p is not 1 using +- 1e-6 as tolerance \n"),
    (lambda: ketlab.hellinger_distance({"a": 1.0}, {"a": 1.5, "b": -0.5}),
     "\nError: \t<Code Pos> Analysis hellinger_distance\n"
     "\t<Requestment>Probability vals should be no negative.\n"
     "\t<Problem> Here be negative numbers in the second input probability distribution.\n"),
    (lambda: ketlab.hellinger_distance({0: math.nan}, {0: 1.0}),
     "Error:\n\t<Code Pos> Analysis hellinger_distance\n"
     "\t<Request> Probability values'sum should be 1\n"
     "\t<Problem> Here, the probability values'sum of p is not 1 using +- 1e-6 as tolerance \n"),
])
def test_core_refusals_arrive_with_the_core_text(call, text):
    with pytest.raises(RuntimeError) as error:
        call()
    assert str(error.value) == text
