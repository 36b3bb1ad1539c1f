// Undo and redo of every change to a preset, one history for A and one for B. One edit
// of a control is one step: a slider's drag or the digits typed into a number field
// (its input events until the control's change event ends the edit).
"use strict";

class PresetHistory {
  constructor() {
    this.undone = [];   // snapshots to go back to, the latest last
    this.redone = [];
    this.lastControl = null;   // the control of an edit still going on
  }

  // Call before `preset` is changed by `control` (a name such as "eq5 gain").
  before(preset, control) {
    if (control === null || control !== this.lastControl) {
      this.undone.push({ preset: structuredClone(preset), control });
      this.redone = [];
    }
    this.lastControl = control;
  }

  // The edit of a control is over (its change event): the next change is a new step.
  close() { this.lastControl = null; }

  // The preset to show instead of `current`, or null when there is nothing to undo.
  undo(current) {
    const step = this.undone.pop();
    if (!step) return null;
    this.redone.push({ preset: structuredClone(current), control: step.control });
    this.lastControl = null;
    return step.preset;
  }

  redo(current) {
    const step = this.redone.pop();
    if (!step) return null;
    this.undone.push({ preset: structuredClone(current), control: step.control });
    this.lastControl = null;
    return step.preset;
  }

  nextUndo() { return this.undone.length ? this.undone[this.undone.length - 1].control : null; }
  nextRedo() { return this.redone.length ? this.redone[this.redone.length - 1].control : null; }
}
