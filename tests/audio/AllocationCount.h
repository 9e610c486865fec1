#pragma once

// The number of allocations the process has made so far through operator new; this test binary
// replaces the global operator new to count them.
long allocationCount();
