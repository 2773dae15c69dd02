<?php
class V {
  protected $semi = "x;y";
}
?>
