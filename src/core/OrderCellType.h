#pragma once

// The kind of an order card; a new card starts as InProgress.
enum class OrderCellType { InProgress, Delivered };
