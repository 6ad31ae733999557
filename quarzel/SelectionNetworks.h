// Selection networks for the 5 x 5 brightness median: compare-exchange pairs, the
// smaller value going to the first index.
#pragma once

namespace quarzel {

// Sorts 5 values.
inline constexpr int kSortOf5[][2] = {{0, 1}, {3, 4}, {2, 4}, {2, 3}, {0, 3}, {0, 2}, {1, 4}, {1, 3}, {1, 2}};

// Median of 25 values given as 5 sorted columns: input 5 * column + rank. It is the
// published 99-comparator median-of-25 network with the comparators removed that
// never exchange such inputs or do not lead to element 12, which then holds the median.
// Checked against every 0/1 input with sorted columns, which proves it for all such inputs.
inline constexpr int kMedianOf25SortedColumns[][2] = {
    {9, 10},  {8, 9},   {14, 16}, {14, 15}, {2, 5},   {3, 6},   {0, 3},   {4, 7},   {1, 4},   {11, 14},
    {8, 11},  {12, 15}, {9, 15},  {9, 12},  {10, 16}, {10, 13}, {17, 23}, {17, 20}, {18, 24}, {18, 21},
    {19, 22}, {8, 17},  {9, 18},  {0, 18},  {0, 9},   {10, 19}, {1, 19},  {1, 10},  {11, 20}, {2, 20},
    {2, 11},  {12, 21}, {3, 21},  {3, 12},  {13, 22}, {4, 22},  {4, 13},  {14, 23}, {5, 23},  {5, 14},
    {15, 24}, {6, 24},  {6, 15},  {7, 16},  {7, 19},  {13, 21}, {15, 23}, {7, 13},  {7, 15},  {1, 9},
    {3, 11},  {5, 17},  {11, 17}, {9, 17},  {4, 10},  {6, 12},  {7, 14},  {4, 6},   {4, 7},   {12, 14},
    {10, 14}, {6, 7},   {10, 12}, {6, 10},  {6, 17},  {12, 17}, {7, 17},  {7, 10},  {12, 18}, {7, 12},
    {10, 18}, {12, 20}, {10, 20}, {10, 12}};

} // namespace quarzel
