<a title="<?">x</a> <?php echo 1; ?>
<?php $a = "?> ok"; $b = 2; ?> <?php echo 3; ?>
<?php /* ?> */ echo 1; ?>
<?php // note ?> x
?>
Don't <?php class A {} ?> it's
