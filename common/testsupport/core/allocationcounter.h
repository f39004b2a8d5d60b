#pragma once

/// Number of calls to the global operator new so far in this process.
long AllocationCount();
