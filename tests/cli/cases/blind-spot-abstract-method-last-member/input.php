<?php
abstract class First {
  abstract public function area();
  public function name() { return "f"; }
}
abstract class Last {
  public function name() { return "l"; }
  abstract public function area();
}
?>
