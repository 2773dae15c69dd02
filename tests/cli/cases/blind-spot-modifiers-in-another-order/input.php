<?php
class M {
  public static function inOrder() {}
  static public function swapped() {}
  public final function sealed() {}
}
?>
