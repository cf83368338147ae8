import { accessibilityTests } from './accessibility_tour.mjs';

accessibilityTests('dark');
