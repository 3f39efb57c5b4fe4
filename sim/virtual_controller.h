#pragma once
class VirtualController {};
