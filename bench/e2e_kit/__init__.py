"""Shared parts of the end-to-end benchmarks (bench/glass_to_glass,
bench/mosaic_e2e_bench): the test server, the sides that make an output
(mosaro and its peers), the output probe, and process readings."""
