<?php
// a small class
class Real {
  var $x;
}
?>
